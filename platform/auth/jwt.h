#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/auth/expected.h"

namespace platform::auth {

// One claim of a token: its JSON value, read as the caller needs it.
class JWTClaim {
 public:
  explicit JWTClaim(nlohmann::json value) : value_(std::move(value)) {}

  const nlohmann::json& json() const { return value_; }
  // Only when the value is a text.
  std::optional<std::string> text() const;
  // A list whose every entry is a text; a single text counts as a list of one, as providers send a
  // one-element list either way.
  std::optional<std::vector<std::string>> texts() const;

 private:
  nlohmann::json value_;
};

// The claims of a JSON Web Token, decoded but not verified: the sign-in library has already received the
// token from the provider over its own connection, and the application only reads it.
class JWT {
 public:
  // Three dot-separated parts whose first two are base64url-encoded JSON objects; anything else fails
  // with ErrorCode::invalidArgument.
  static Expected<JWT> decode(std::string_view token);

  const nlohmann::json& header() const { return header_; }
  const nlohmann::json& body() const { return body_; }
  std::optional<JWTClaim> claim(const std::string& name) const;

 private:
  JWT(nlohmann::json header, nlohmann::json body) : header_(std::move(header)), body_(std::move(body)) {}

  nlohmann::json header_;
  nlohmann::json body_;
};

}  // namespace platform::auth
