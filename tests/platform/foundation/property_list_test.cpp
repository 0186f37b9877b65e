/*
 * Checks PropertyList, a tagged value that is converted to and from XML text, binary lists and
 * files in either format. Typed accessors answer only for their own type. Every value, scalar or
 * nested, must come back equal after fromXML or fromBinary. Malformed, truncated or NUL-damaged
 * input must give an empty result, while ill-formed UTF-8 is replaced so that it can be read back.
 * mixedValue builds the one deep value that several tests reuse. PropertyListFileTest gives each
 * file test its own fresh folder.
 */
#include "platform/foundation/property_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "support/fresh_container.h"

namespace platform {
namespace {

// A value with every type, nested, including texts and data that a careless writer would mangle.
PropertyList mixedValue() {
  // Empty containers and an empty text catch a writer that drops empty values, and the markup text
  // must survive XML escaping and unescaping.
  PropertyList::Dictionary inner{
      {"empty array", PropertyList::Array{}},
      {"empty dictionary", PropertyList::Dictionary{}},
      {"empty text", ""},
      {"markup", "<a href=\"x\">&amp;</a>"},
  };
  // The scalars sit at their edges: zero, INT64_MIN, 2^53 + 1 (which a double would round to
  // 2^53), tiny and huge reals, multi-byte UTF-8 and Data holding zero bytes.
  PropertyList::Array list{
      true,
      false,
      0,
      -42,
      std::int64_t{9'007'199'254'740'993},  // not representable as a double
      std::int64_t{INT64_MIN},
      0.1,
      -1e-300,
      1e300,
      "Weizen – Ähre 🌾",
      PropertyList::Data{0x00, 0xFF, 0x10, 0x00},
      inner,
  };
  // Keys with spaces, an ampersand and non-ASCII letters test key escaping, and 3.0 stays a Real,
  // which equality keeps apart from the Integer 3.
  return PropertyList::Dictionary{
      {"list", list},
      {"date", Date::fromReferenceDate(700'000'000)},
      {"nested", PropertyList::Dictionary{{"deeper", PropertyList::Array{PropertyList::Array{1, "two"}}}}},
      {"key with spaces & ümlauts", 3.0},
  };
}

TEST(PropertyList, AccessorsAnswerOnlyForTheirType) {
  PropertyList integer = 7;
  EXPECT_TRUE(integer.isInteger());
  EXPECT_EQ(integer.integer(), 7);
  EXPECT_EQ(integer.real(), 7.0);  // an Integer reads as a Real
  EXPECT_EQ(integer.boolean(), std::nullopt);
  EXPECT_EQ(integer.string(), nullptr);

  PropertyList real = 2.0;
  EXPECT_EQ(real.integer(), std::nullopt);  // a Real never reads as an Integer, fraction or not
  // Equality compares the type as well as the value, so Real 2.0 and Integer 2 differ.
  EXPECT_NE(real, PropertyList(2));

  PropertyList text = "yes";
  ASSERT_NE(text.string(), nullptr);
  EXPECT_EQ(*text.string(), "yes");
  EXPECT_EQ(text.boolean(), std::nullopt);
  EXPECT_FALSE(text.isBoolean());  // a literal must not turn into a Boolean

  PropertyList flag = false;
  EXPECT_EQ(flag.boolean(), false);
  EXPECT_EQ(flag.integer(), std::nullopt);

  PropertyList defaultValue;
  // A default-constructed value is an empty Dictionary.
  EXPECT_TRUE(defaultValue.isDictionary());
  // find looks a key up in a Dictionary and returns a null pointer for a missing key or when
  // called on a non-Dictionary such as Integer 1.
  EXPECT_EQ(mixedValue().find("date")->date(), Date::fromReferenceDate(700'000'000));
  EXPECT_EQ(mixedValue().find("missing"), nullptr);
  EXPECT_EQ(PropertyList(1).find("x"), nullptr);
}

TEST(PropertyList, MixedValueSurvivesBothFormats) {
  const PropertyList original = mixedValue();

  auto fromXML = PropertyList::fromXML(original.toXML());
  ASSERT_TRUE(fromXML);
  EXPECT_EQ(*fromXML, original);

  auto fromBinary = PropertyList::fromBinary(original.toBinary());
  ASSERT_TRUE(fromBinary);
  EXPECT_EQ(*fromBinary, original);
}

TEST(PropertyList, EveryRootTypeRoundTrips) {
  // Each type is also tried as the root rather than only nested, and the XML goes into the failure
  // message to show what was written.
  const PropertyList roots[] = {
      true, 5, 2.5, "text", Date{0}, PropertyList::Data{1, 2}, PropertyList::Array{1}};
  for (const auto& root : roots) {
    EXPECT_EQ(PropertyList::fromXML(root.toXML()), root) << root.toXML();
    EXPECT_EQ(PropertyList::fromBinary(root.toBinary()), root) << root.toXML();
  }
}

TEST(PropertyList, DatesKeepMicrosecondsInBinaryAndSecondsInXML) {
  const Date dates[] = {
      Date::fromReferenceDate(754'321'987.25),
      Date::fromReferenceDate(-100.75),  // before 2001: libplist splits negative dates differently
      Date{0},                           // 1970
  };
  // For 754'321'987.25, the binary result must be within 1e-6 seconds, while the XML result may
  // lose the quarter second within the 1.0 tolerance.
  for (Date date : dates) {
    auto binary = PropertyList::fromBinary(PropertyList(date).toBinary());
    ASSERT_TRUE(binary && binary->date());
    EXPECT_NEAR(binary->date()->secondsSince1970, date.secondsSince1970, 1e-6);

    auto xml = PropertyList::fromXML(PropertyList(date).toXML());
    ASSERT_TRUE(xml && xml->date());
    EXPECT_NEAR(xml->date()->secondsSince1970, date.secondsSince1970, 1.0);
  }
}

TEST(PropertyList, UidStaysUidInBinaryAndBecomesItsDictionaryInXML) {
  // binary keeps the Uid type, but XML reads it back as a Dictionary holding the number under
  // CF$UID, so only that inner integer is compared.
  PropertyList archive =
      PropertyList::Dictionary{{"$top", PropertyList::Dictionary{{"root", PropertyList::Uid{1}}}}};
  auto binary = PropertyList::fromBinary(archive.toBinary());
  ASSERT_TRUE(binary);
  EXPECT_EQ(*binary, archive);
  EXPECT_EQ(binary->find("$top")->find("root")->uid(), PropertyList::Uid{1});

  auto xml = PropertyList::fromXML(archive.toXML());
  ASSERT_TRUE(xml);
  EXPECT_EQ(xml->find("$top")->find("root")->find("CF$UID")->integer(), 1);
}

// A text is written up to a NUL character and ill-formed UTF-8 as replacement characters, one for each
// longest piece that could begin a character, so that what is written can always be read back; a text read
// from a file (where libplist takes the bytes as they are) is made well-formed the same way.
TEST(PropertyList, TextsThatCannotBeStoredAsTheyAreStillReadBack) {
  // Each case pairs the bytes handed to the writer with the text every reader must return.
  const struct {
    std::string written;
    std::string readBack;
  } cases[] = {
      {std::string("before\0after", 12), "before"},
      {"bad \xC3 end", "bad \uFFFD end"},
      {"cut \xE2\x82", "cut \uFFFD"},
      {"overlong \xC0\xAF slash", "overlong \uFFFD\uFFFD slash"},
      {"surrogate \xED\xA0\x80 half", "surrogate \uFFFD\uFFFD\uFFFD half"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.readBack);
    // Each text goes through the binary writer both as an array element and as a dictionary key,
    // so both paths must clean it the same way.
    const auto back = PropertyList::fromBinary(PropertyList(PropertyList::Array{c.written}).toBinary());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, PropertyList(PropertyList::Array{c.readBack}));
    const auto keyBack = PropertyList::fromBinary(PropertyList(PropertyList::Dictionary{{c.written, 1}}).toBinary());
    ASSERT_TRUE(keyBack);
    EXPECT_EQ(*keyBack, PropertyList(PropertyList::Dictionary{{c.readBack, 1}}));
    if (c.written.find('\0') != std::string::npos) continue;  // no XML list holds one
    // This document is built by hand from the raw bytes, so it tests the cleaning done by the XML
    // reader rather than by the writer.
    const auto read = PropertyList::fromXML("<plist><dict><key>" + c.written + "</key><string>" + c.written +
                                            "</string></dict></plist>");
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, PropertyList(PropertyList::Dictionary{{c.readBack, c.readBack}}));
  }
}

TEST(PropertyList, RejectsMalformedInput) {
  EXPECT_FALSE(PropertyList::fromXML(""));
  EXPECT_FALSE(PropertyList::fromXML("not a property list"));
  EXPECT_FALSE(PropertyList::fromXML("<plist><dict><key>a</key></plist>"));
  EXPECT_FALSE(PropertyList::fromBinary({}));
  // The valid header followed by only three bytes must still be refused.
  const std::string garbage = "bplist00\x01\x02\x03";
  EXPECT_FALSE(PropertyList::fromBinary(
      std::span(reinterpret_cast<const std::uint8_t*>(garbage.data()), garbage.size())));

  // A truncated binary list must fail cleanly, wherever it is cut.
  PropertyList::Data bytes = mixedValue().toBinary();
  // Lengths 1, 8, 15 and so on, in steps of seven, stay short of the whole list, and none of these
  // prefixes may parse.
  for (std::size_t length = 1; length < bytes.size(); length += 7) {
    auto parsed = PropertyList::fromBinary(std::span(bytes.data(), length));
    EXPECT_FALSE(parsed) << length;
  }
}

// A damaged binary list can hold a NUL inside a string or a key; libplist would stop the process on it.
TEST(PropertyList, RefusesBinaryStringsAndKeysHoldingANul) {
  // Replaces the last byte of the pattern's first match with a zero. For the two-byte pattern
  // starting with 0, the 'h' of the UTF-16 text is zeroed, which turns that whole unit into a NUL.
  auto withNul = [](const PropertyList& value, const std::vector<std::uint8_t>& pattern) {
    auto bytes = value.toBinary();
    auto found = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
    // A missing pattern would leave the bytes undamaged, so the test reports it instead of passing
    // silently.
    EXPECT_NE(found, bytes.end());
    if (found != bytes.end()) *(found + pattern.size() - 1) = 0;
    if (pattern.size() == 2 && pattern[0] == 0) *(found + 1) = 0;  // a UTF-16 unit
    return bytes;
  };
  // The NUL lands in a one-byte value text, in a key, and in a UTF-16 text; the Ä is what makes
  // the last one UTF-16.
  const std::vector<std::uint8_t> damaged[] = {
      withNul(PropertyList::Dictionary{{"key", "xyz"}}, {'x', 'y'}),
      withNul(PropertyList::Dictionary{{"key", 1}}, {'k', 'e'}),
      withNul(PropertyList::Array{"\u00C4hre"}, {0, 'h'}),
  };
  for (const auto& bytes : damaged) EXPECT_FALSE(PropertyList::fromBinary(bytes));
  // The same list without damage parses, so each refusal above comes from the NUL alone.
  EXPECT_TRUE(PropertyList::fromBinary(PropertyList(PropertyList::Array{"\u00C4hre"}).toBinary()));
  // The explicit length of 35 keeps the embedded NUL and the rest of the document, which a C
  // string would end at.
  EXPECT_FALSE(PropertyList::fromXML(std::string_view("<plist><string>a\0b</string></plist>", 35)));
}

class PropertyListFileTest : public ::testing::Test {
 protected:
  FreshContainer container;
  std::filesystem::path file = container.root() / "values.plist";
};

TEST_F(PropertyListFileTest, FileReadsEitherFormat) {
  for (auto format : {PropertyList::Format::XML, PropertyList::Format::Binary}) {
    // XML is written first and binary over it, so the head read afterwards must show the binary
    // form and fromFile must have told the formats apart by content.
    ASSERT_TRUE(mixedValue().writeFile(file, format));
    EXPECT_EQ(PropertyList::fromFile(file), mixedValue());
  }
  std::ifstream text(file, std::ios::binary);
  std::string head(6, '\0');
  text.read(head.data(), 6);
  EXPECT_EQ(head, "bplist");
}

TEST_F(PropertyListFileTest, WriteReplacesTheFileAndLeavesNoTemporaryFiles) {
  ASSERT_TRUE(PropertyList("old").writeFile(file));
  // A second write replaces the file, and no temporary file may remain, so the fresh folder holds
  // only values.plist.
  ASSERT_TRUE(PropertyList("new").writeFile(file));
  EXPECT_EQ(PropertyList::fromFile(file), PropertyList("new"));
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(container.root())) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST_F(PropertyListFileTest, MissingFileOrFolderFailsWithoutThrowing) {
  EXPECT_FALSE(PropertyList::fromFile(container.root() / "absent.plist"));
  // A write into a folder that does not exist returns false.
  EXPECT_FALSE(PropertyList(1).writeFile(container.root() / "no such folder" / "x.plist"));
  std::ofstream(file) << "{ not a plist";
  EXPECT_FALSE(PropertyList::fromFile(file));
}

}  // namespace
}  // namespace platform
