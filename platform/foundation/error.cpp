/*
 * Turns an Error into text. A description entry in the user information wins over the generic line
 * of domain and code. The dictionary text lists entries in key order, as std::map keeps them, with
 * the underlying error last.
 */
#include "error.h"

namespace platform {

std::string Error::localizedDescription() const {
  if (auto it = userInfo.find(kLocalizedDescriptionKey); it != userInfo.end()) return it->second;
  return "The operation couldn't be completed. (" + domain + " error " + std::to_string(code) + ".)";
}

std::string Error::description() const {
  return "Error Domain=" + domain + " Code=" + std::to_string(code) + " \"" + localizedDescription() + "\"";
}

std::string Error::userInfoDescription() const {
  std::string text = "{";
  bool first = true;
  // Puts "; " before each entry but the first, so no entries and no underlying error give "{}".
  auto separator = [&] {
    if (!first) text += "; ";
    first = false;
  };
  for (const auto& [key, value] : userInfo) {
    separator();
    text += key + " = \"" + value + "\"";
  }
  if (underlying) {
    separator();
    text += std::string(kUnderlyingErrorKey) + " = " + underlying->description();
  }
  return text + "}";
}

}  // namespace platform
