/*
 * Tests parseStrings, which reads strings-file text into a StringsTable. The first test covers
 * quoted and unquoted keys and values, block and line comments, escapes, \U code units with
 * surrogate pairs, multi-line values, a key with no value, and an empty key. The error test checks
 * the message for the first failure, prefixed by its line, and that an empty or comment-only text
 * gives an empty table. The last test checks that UTF-16 in either byte order with a byte-order
 * mark, and UTF-8 with a BOM, decode to the same table.
 */
#include "platform/foundation/localized_string.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(ParseStrings, ReadsEntriesCommentsAndEscapes) {
  const std::string text = R"(/* Header comment
   over two lines */
"plain" = "Plain text";
// a line comment with "quotes" = "and no effect";
"spaced"   =   "value"  ;  /* trailing */
"quote" = "She said \"hi\"";
"backslash" = "C:\\trials";
"controls" = "a\nb\tc";
"unicode" = "\U00e4\U00DF";
"emoji" = "\UD83C\UDF3E";
"multi" = "first
second";
"utf8" = "Gerste – Ähre";
unquoted_key = unquoted.value;
"lonely";
"" = "empty key";
"url" = "http://example.org/a"; // slashes inside text are not comments
)";
  std::string error;
  // On failure parseStrings returns no table and writes the message into error, which the
  // assertion prints.
  auto table = parseStrings(text, &error);
  ASSERT_TRUE(table) << error;
  // A key with no value ("lonely") maps to itself. The two \U surrogate units combine into one
  // code point, "🌾". "//" inside a quoted value stays text.
  const StringsTable expected{
      {"plain", "Plain text"},
      {"spaced", "value"},
      {"quote", "She said \"hi\""},
      {"backslash", "C:\\trials"},
      {"controls", "a\nb\tc"},
      {"unicode", "äß"},
      {"emoji", "🌾"},
      {"multi", "first\nsecond"},
      {"utf8", "Gerste – Ähre"},
      {"unquoted_key", "unquoted.value"},
      {"lonely", "lonely"},
      {"", "empty key"},
      {"url", "http://example.org/a"},
  };
  EXPECT_EQ(*table, expected);
}

TEST(ParseStrings, ReportsTheLineOfTheFirstError) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"\"a\" = \"b\";\n\"c\" = \"d\"\n", "line 2: missing ';' after the value of \"c\""},
      {"\"a\" = \"b\";\n\n\"c\" \"d\";", "line 3: expected '=' after the key \"c\""},
      {"\"a\" = \"b;\n", "line 1: unterminated text"},
      {"\"a\" = \"b\";\n\"c\"\n\n", "line 2: missing ';' after the key \"c\""},
      {"/* never closed\n\"a\" = \"b\";", "line 1: unterminated comment"},
      {"\"a\" = ;", "line 1: expected a value, found ';'"},
      {"\"a\" = \"\\U12\";", "line 1: \\U needs four hexadecimal digits"},
      {"\"a\" =", "line 1: missing value for the key \"a\""},
  };
  for (const auto& [text, message] : cases) {
    std::string error;
    EXPECT_FALSE(parseStrings(text, &error)) << text;
    EXPECT_EQ(error, message) << text;
  }
  // Called without an error pointer. Empty text and text holding only a comment both give an empty
  // table, not a failure.
  EXPECT_EQ(parseStrings(""), StringsTable{});
  EXPECT_EQ(parseStrings("  // only a comment\n"), StringsTable{});
}

TEST(ParseStrings, ReadsUTF16WithByteOrderMark) {
  const std::u16string content = u"\"Wheat\" = \"Weizen ä\";";
  std::string littleEndian = "\xFF\xFE";
  std::string bigEndian = "\xFE\xFF";
  // Writes each UTF-16 unit low byte first for one copy and high byte first for the other. "ä" is
  // the single unit U+00E4.
  for (char16_t unit : content) {
    littleEndian += static_cast<char>(unit & 0xFF);
    littleEndian += static_cast<char>(unit >> 8);
    bigEndian += static_cast<char>(unit >> 8);
    bigEndian += static_cast<char>(unit & 0xFF);
  }
  const StringsTable expected{{"Wheat", "Weizen ä"}};
  EXPECT_EQ(parseStrings(littleEndian), expected);
  EXPECT_EQ(parseStrings(bigEndian), expected);
  // The UTF-8 byte-order mark EF BB BF must be skipped, not read as part of the key.
  EXPECT_EQ(parseStrings("\xEF\xBB\xBF\"Wheat\" = \"Weizen ä\";"), expected);
}

}  // namespace
}  // namespace platform
