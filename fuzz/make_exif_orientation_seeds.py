#!/usr/bin/env python3
"""Writes the seed corpus of the EXIF orientation fuzz target (fuzz/corpus/exif_orientation/): a real 8 x 8
JPEG made by libjpeg-turbo, with EXIF blocks of either byte order put into its header, and damaged ones.

    python3 fuzz/make_exif_orientation_seeds.py
"""
import ctypes
import pathlib
import struct

FOLDER = pathlib.Path(__file__).resolve().parent / "corpus" / "exif_orientation"


def small_jpeg():
    """An 8 x 8 picture in four colours, as libjpeg-turbo compresses it (with its JFIF block)."""
    turbo = ctypes.CDLL("libturbojpeg.so.0")
    turbo.tjInitCompress.restype = ctypes.c_void_p
    handle = ctypes.c_void_p(turbo.tjInitCompress())
    colours = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0)]
    pixels = bytes(c for y in range(8) for x in range(8) for c in colours[(y // 4) * 2 + x // 4])
    buffer = ctypes.POINTER(ctypes.c_ubyte)()
    size = ctypes.c_ulong(0)
    if turbo.tjCompress2(handle, pixels, 8, 0, 8, 0, ctypes.byref(buffer), ctypes.byref(size), 0, 90, 0) != 0:
        raise RuntimeError("libturbojpeg could not compress the picture")
    jpeg = ctypes.string_at(buffer, size.value)
    turbo.tjFree(buffer)
    turbo.tjDestroy(handle)
    return jpeg


def tiff(order, entries, next_directory=0, extra=b""):
    """A TIFF block with one directory at offset 8; `entries` are (tag, type, count, value bytes)."""
    mark = b"MM" if order == ">" else b"II"
    directory = struct.pack(order + "H", len(entries))
    for tag, kind, count, value in entries:
        directory += struct.pack(order + "HHI", tag, kind, count) + value.ljust(4, b"\0")
    directory += struct.pack(order + "I", next_directory)
    return mark + struct.pack(order + "HI", 42, 8) + directory + extra


def short(order, value):
    return struct.pack(order + "H", value)


def segment(marker, body):
    return bytes([0xFF, marker]) + struct.pack(">H", len(body) + 2) + body


def exif(block):
    return segment(0xE1, b"Exif\0\0" + block)


def after_start(jpeg, *segments):
    """The segments right after the start marker, before the JFIF block."""
    return jpeg[:2] + b"".join(segments) + jpeg[2:]


def after_jfif(jpeg, *segments):
    jfif_end = 2 + 2 + struct.unpack(">H", jpeg[4:6])[0]
    return jpeg[:jfif_end] + b"".join(segments) + jpeg[jfif_end:]


def main():
    jpeg = small_jpeg()
    right_be = exif(tiff(">", [(0x0112, 3, 1, short(">", 6))]))
    # A camera's block: the maker's name as text stored beyond the directory, the orientation second,
    # resolution as a fraction, a next directory.
    maker = b"Field camera\0"
    maker_at = 8 + 2 + 3 * 12 + 4
    down_le = exif(tiff("<", [(0x010F, 2, len(maker), struct.pack("<I", maker_at)),
                              (0x0112, 3, 1, short("<", 3)),
                              (0x011A, 5, 1, struct.pack("<I", maker_at + len(maker)))],
                        next_directory=0, extra=maker + struct.pack("<II", 72, 1)))
    xmp = segment(0xE1, b"http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>")
    left_be = exif(tiff(">", [(0x0112, 3, 1, short(">", 8))]))
    seeds = {
        "plain.jpg": jpeg,
        "right_big_endian.jpg": after_start(jpeg, right_be),
        "down_little_endian_after_jfif.jpg": after_jfif(jpeg, down_le),
        "left_after_xmp.jpg": after_start(jpeg, xmp, left_be),
        "fill_bytes_before_block.jpg": after_start(jpeg, b"\xFF\xFF", right_be),
        "orientation_as_long.jpg": after_start(jpeg, exif(tiff(">", [(0x0112, 4, 1, struct.pack(">I", 6))]))),
        "orientation_nine.jpg": after_start(jpeg, exif(tiff(">", [(0x0112, 3, 1, short(">", 9))]))),
        "cut_in_block.jpg": after_start(jpeg, right_be)[:30],
        "directory_past_block.jpg": after_start(jpeg, exif(b"MM\0\x2A\x00\x00\xF0\x00" + b"\0" * 18)),
        "more_entries_than_block.jpg": after_start(jpeg, exif(b"II\x2A\0\x08\0\0\0\xFF\xFF" + b"\0" * 12)),
        "length_too_short.jpg": jpeg[:2] + b"\xFF\xE1\x00\x01" + jpeg[2:],
        "tiff_big_endian_block": tiff(">", [(0x0112, 3, 1, short(">", 6))]),
        "tiff_little_endian_block": tiff("<", [(0x0110, 2, 4, b"FTQ\0"), (0x0112, 3, 1, short("<", 7))]),
    }
    FOLDER.mkdir(parents=True, exist_ok=True)
    for name, content in seeds.items():
        (FOLDER / name).write_bytes(content)


if __name__ == "__main__":
    main()
