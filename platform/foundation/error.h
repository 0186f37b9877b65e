#pragma once

#include <map>
#include <memory>
#include <string>

namespace platform {

// An error as the platform reports it: a domain, a code and a user-information dictionary.
struct Error {
  static constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";
  static constexpr const char* kLocalizedFailureReasonKey = "NSLocalizedFailureReason";
  static constexpr const char* kUnderlyingErrorKey = "NSUnderlyingError";

  std::string domain;
  int code = 0;
  std::map<std::string, std::string> userInfo;
  std::shared_ptr<const Error> underlying;

  // The description text, or a generic one naming domain and code.
  std::string localizedDescription() const;
  // One line: Error Domain=<domain> Code=<code> "<localized description>"
  std::string description() const;
  // The user information as a dictionary text: {key = "value"; ...; NSUnderlyingError = <description>}
  std::string userInfoDescription() const;
};

}  // namespace platform
