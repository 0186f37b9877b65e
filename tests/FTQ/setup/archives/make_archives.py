#!/usr/bin/env python3
"""Writes the target-definition archives the reader tests take as written by another tool (Python's
plistlib, not our archiver): run it in this folder to make them again.

- another-tool.bplist: binary; the root is an NSMutableArray of two FTQ.AssetItemsCustom records. Texts are
  plain strings, NSString and NSMutableString objects; "index" is an integer; the first record carries two
  keys the reader does not know: "created", an NSDate, and "history", an NSArray of 300 strings written
  before the records' own texts, so that most references are two-byte UIDs.
- another-tool.xml: the same archive in the XML form, references as {"CF$UID": n}.
- wide-integer.bplist / wide-integer.xml: one record whose "index" is 2^64 - 1 (binary, a 16-byte integer)
  or 2^64 (XML), wider than 64 bits.
"""
import plistlib


class Archive:
    def __init__(self):
        self.objects = ["$null"]
        self.classes = {}

    def add(self, value):
        self.objects.append(value)
        return len(self.objects) - 1

    def klass(self, name, chain):
        if name not in self.classes:
            self.classes[name] = self.add({"$classname": name, "$classes": chain})
        return self.classes[name]

    def reserve(self):
        return self.add(None)


def build(uid, wide_index=None):
    archive = Archive()
    ref = lambda n: uid(n)
    root = archive.reserve()
    history = [archive.add("entry %d" % n) for n in range(300)] if wide_index is None else []
    history_array = archive.add({"NS.objects": [ref(n) for n in history],
                                 "$class": ref(archive.klass("NSArray", ["NSArray", "NSObject"]))})
    date = archive.add({"NS.time": 800000000.0,
                        "$class": ref(archive.klass("NSDate", ["NSDate", "NSObject"]))})

    def mutable(text):
        return archive.add({"NS.string": text, "$class": ref(archive.klass(
            "NSMutableString", ["NSMutableString", "NSString", "NSObject"]))})

    def immutable(text):
        return archive.add({"NS.string": text,
                            "$class": ref(archive.klass("NSString", ["NSString", "NSObject"]))})

    def record(index, group, target, subsample, extra):
        texts = {
            "assessmentGroup": mutable(group),
            "category": immutable("TRZAW Triticum aestivum (winter) Cereal"),
            "target": archive.add(target),
            "maj1": archive.add("BBCH"), "min1": 0, "max1": 0,
            "maj2": 0, "min2": 0, "max2": 0,
            "assessmenttype": mutable("Percent"),
            "assessmentUnit": archive.add("%"),
            "partrated": archive.add("Leaf"),
            "subsample": mutable(subsample),
        }
        entry = {"index": ref(archive.add(index))}
        entry.update({key: ref(value) for key, value in texts.items()})
        entry.update(extra)
        entry["$class"] = ref(archive.klass("FTQ.AssetItemsCustom", ["FTQ.AssetItemsCustom", "NSObject"]))
        return archive.add(entry)

    if wide_index is None:
        records = [record(0, "EC  Efficacy Count", "ABUTH Abutilon theophrasti Dicot", "3",
                          {"created": ref(date), "history": ref(history_array)}),
                   record(1, "PE  Phytotoxicity Estimation", "N-A = Not Applicable", "1", {})]
    else:
        records = [record(wide_index, "EC  Efficacy Count", "ABUTH Abutilon theophrasti Dicot", "3", {})]
    archive.objects[root] = {"NS.objects": [ref(n) for n in records],
                             "$class": ref(archive.klass("NSMutableArray",
                                                         ["NSMutableArray", "NSArray", "NSObject"]))}
    return {"$archiver": "NSKeyedArchiver", "$version": 100000, "$top": {"root": ref(root)},
            "$objects": archive.objects}


def xml_uid(n):
    return {"CF$UID": n}


with open("another-tool.bplist", "wb") as file:
    plistlib.dump(build(plistlib.UID), file, fmt=plistlib.FMT_BINARY, sort_keys=False)
with open("another-tool.xml", "wb") as file:
    plistlib.dump(build(xml_uid), file, fmt=plistlib.FMT_XML, sort_keys=False)
with open("wide-integer.bplist", "wb") as file:
    plistlib.dump(build(plistlib.UID, 2**64 - 1), file, fmt=plistlib.FMT_BINARY, sort_keys=False)
text = plistlib.dumps(build(xml_uid, 12345678901234), fmt=plistlib.FMT_XML, sort_keys=False).decode()
with open("wide-integer.xml", "w") as file:
    file.write(text.replace("<integer>12345678901234</integer>", "<integer>18446744073709551616</integer>"))
