/*
 * Parses the strings-file format into a key-to-value table, after first turning the bytes into
 * UTF-8. StringsParser keeps one position and one line counter over the text. Its parse loop
 * alternates between skipping blanks and comments and reading tokens, which may be quoted or
 * unquoted. Only the first error, with its line, is kept and reported through parseStrings.
 */
#include "localized_string.h"

#include <cctype>

#include "bundle.h"
#include "text.h"

namespace platform {
namespace {

// Strings files come as UTF-8 or, from older tools, as UTF-16 with a byte-order mark.
std::string decodeToUTF8(std::string_view bytes) {
  auto startsWith = [&](std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; };
  // A UTF-8 byte-order mark is removed; without any mark the bytes are taken as UTF-8 unchanged.
  if (startsWith("\xEF\xBB\xBF")) return std::string(bytes.substr(3));
  const bool littleEndian = startsWith("\xFF\xFE");
  if (!littleEndian && !startsWith("\xFE\xFF")) return std::string(bytes);
  std::u16string units;
  // Two bytes per unit after the mark; an odd byte at the end is dropped. Little-endian FF FE 41
  // 00 gives the unit 0x0041.
  for (std::size_t at = 2; at + 1 < bytes.size(); at += 2) {
    auto first = static_cast<unsigned char>(bytes[at]);
    auto second = static_cast<unsigned char>(bytes[at + 1]);
    units.push_back(static_cast<char16_t>(littleEndian ? first | (second << 8) : (first << 8) | second));
  }
  return toUTF8(units);
}

bool isUnquotedCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-' || c == ':' ||
         c == '/' || c == '$';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class StringsParser {
 public:
  explicit StringsParser(std::string_view text) : text_(text) {}

  std::optional<StringsTable> parse() {
    StringsTable table;
    // The loop ends when skipping finds the end of the text, and also on an unterminated comment,
    // which is told apart below by error_.
    while (skipBlanksAndComments()) {
      auto key = token("a key");
      if (!key) return std::nullopt;
      const int keyLine = line_;
      if (!skipBlanksAndComments()) return fail(keyLine, "missing ';' after the key \"" + *key + "\"");
      if (peek() == ';') {
        ++at_;
        // A lone key stands for itself as its value.
        table.insert_or_assign(*key, *key);
        continue;
      }
      if (peek() != '=') return fail(keyLine, "expected '=' after the key \"" + *key + "\"");
      ++at_;
      if (!skipBlanksAndComments()) return fail(keyLine, "missing value for the key \"" + *key + "\"");
      auto value = token("a value");
      if (!value) return std::nullopt;
      const int valueLine = line_;
      if (!skipBlanksAndComments() || peek() != ';') {
        return fail(valueLine, "missing ';' after the value of \"" + *key + "\"");
      }
      ++at_;
      // A key that occurs again replaces its earlier value.
      table.insert_or_assign(std::move(*key), std::move(*value));
    }
    if (!error_.empty()) return std::nullopt;
    return table;
  }

  const std::string& error() const { return error_; }

 private:
  char peek() const { return text_[at_]; }
  bool atEnd() const { return at_ >= text_.size(); }

  // Errors name the line where the faulty entry, text or comment starts.
  std::nullopt_t fail(int line, const std::string& reason) {
    // Only the first failure is kept, so a later call cannot overwrite the reason.
    if (error_.empty()) error_ = "line " + std::to_string(line) + ": " + reason;
    return std::nullopt;
  }
  std::nullopt_t fail(const std::string& reason) { return fail(line_, reason); }

  // False at the end of the text (or in an unterminated comment, which sets the error).
  bool skipBlanksAndComments() {
    while (!atEnd()) {
      char c = peek();
      if (c == '\n') {
        ++line_;
        ++at_;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++at_;
      } else if (text_.substr(at_, 2) == "//") {
        while (!atEnd() && peek() != '\n') ++at_;
      } else if (text_.substr(at_, 2) == "/*") {
        auto end = text_.find("*/", at_ + 2);
        if (end == std::string_view::npos) {
          fail("unterminated comment");
          return false;
        }
        // Newlines inside a block comment still count, so later errors name the right line.
        for (auto i = at_; i < end; ++i) line_ += text_[i] == '\n' ? 1 : 0;
        at_ = end + 2;
      } else {
        return true;
      }
    }
    return false;
  }

  std::optional<std::string> token(const char* what) {
    // Called only after skipBlanksAndComments returned true, so at_ is inside the text.
    if (peek() == '"') return quoted();
    std::size_t start = at_;
    while (!atEnd() && isUnquotedCharacter(peek())) ++at_;
    // peek() here is the first character that can start neither form of token.
    if (at_ == start) return fail(std::string("expected ") + what + ", found '" + peek() + "'");
    return std::string(text_.substr(start, at_ - start));
  }

  std::optional<std::string> quoted() {
    const int startLine = line_;
    ++at_;  // opening quote
    std::string result;
    // Consecutive \U units are converted together, so a high and a low surrogate written as two
    // escapes become one character. Any other character flushes them first.
    std::u16string pendingUnits;  // \U escapes, kept together so surrogate pairs join
    auto flushUnits = [&] {
      result += toUTF8(pendingUnits);
      pendingUnits.clear();
    };
    while (!atEnd()) {
      char c = text_[at_++];
      if (c == '"') {
        flushUnits();
        return result;
      }
      if (c == '\n') ++line_;
      if (c != '\\') {
        flushUnits();
        result += c;
        continue;
      }
      // A backslash as the last character leaves the text unterminated.
      if (atEnd()) break;
      char escaped = text_[at_++];
      if (escaped == 'U' || escaped == 'u') {
        auto unit = hexUnit();
        if (!unit) return fail("\\U needs four hexadecimal digits");
        pendingUnits.push_back(*unit);
        continue;
      }
      flushUnits();
      switch (escaped) {
        case 'n':
          result += '\n';
          break;
        case 't':
          result += '\t';
          break;
        case 'r':
          result += '\r';
          break;
        // A backslash before a line break keeps the break in the value.
        case '\n':
          ++line_;
          result += '\n';
          break;
        default:
          result += escaped;
          break;  // \" \\ \' and any other character stand for themselves
      }
    }
    // The error names the line where the quote opened, not the end of the text.
    line_ = startLine;
    return fail("unterminated text");
  }

  std::optional<char16_t> hexUnit() {
    // On failure at_ is not moved. "00e9" gives 0x00E9; "00g9" fails at the third digit.
    if (at_ + 4 > text_.size()) return std::nullopt;
    int value = 0;
    for (int i = 0; i < 4; ++i) {
      int digit = hexValue(text_[at_ + i]);
      if (digit < 0) return std::nullopt;
      value = value * 16 + digit;
    }
    at_ += 4;
    return static_cast<char16_t>(value);
  }

  std::string_view text_;
  std::size_t at_ = 0;
  int line_ = 1;
  std::string error_;
};

}  // namespace

std::optional<StringsTable> parseStrings(std::string_view text, std::string* error) {
  std::string utf8 = decodeToUTF8(text);
  StringsParser parser(utf8);
  auto table = parser.parse();
  if (!table && error) *error = parser.error();
  return table;
}

std::string localizedString(const std::string& key) {
  return Bundle::main().localizedString(key);
}

}  // namespace platform
