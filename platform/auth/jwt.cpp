/*
 * Splits a compact JSON Web Token into its three dot-separated parts and decodes the header and
 * the claims as JSON objects. It only checks that the signature part is valid base64url and never
 * verifies it. Claims are looked up by name and wrapped in JWTClaim. JWTClaim's readers turn the
 * JSON value into a text or a list of texts when its type allows.
 */
#include "platform/auth/jwt.h"

#include <algorithm>

#include "platform/auth/auth_error.h"
#include "platform/auth/encoding.h"

namespace platform::auth {
namespace {

std::optional<nlohmann::json> decodeObject(std::string_view part) {
  auto bytes = base64urlDecode(part);
  if (!bytes) return std::nullopt;
  // Parsing without exceptions yields a discarded value for bad JSON, and that value is not an
  // object. Malformed text and non-object JSON, such as an array or a number, therefore fail the
  // same check.
  nlohmann::json object = nlohmann::json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
  if (!object.is_object()) return std::nullopt;
  return object;
}

}  // namespace

std::optional<std::string> JWTClaim::text() const {
  if (!value_.is_string()) return std::nullopt;
  return value_.get<std::string>();
}

std::optional<std::vector<std::string>> JWTClaim::texts() const {
  // A bare string is promoted to a one-element list, so "aud": "x" reads as ["x"].
  if (value_.is_string()) return std::vector<std::string>{value_.get<std::string>()};
  if (!value_.is_array()) return std::nullopt;
  // A mixed list such as ["a", 1] fails as a whole; the number is not just dropped.
  if (!std::all_of(value_.begin(), value_.end(),
                   [](const nlohmann::json& entry) { return entry.is_string(); })) {
    return std::nullopt;
  }
  return value_.get<std::vector<std::string>>();
}

Expected<JWT> JWT::decode(std::string_view token) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Splits on every dot and keeps empty parts. "a..b" gives three parts, "a.b" gives two, and an
  // empty token gives one.
  while (true) {
    std::size_t dot = token.find('.', start);
    parts.push_back(
        token.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (parts.size() != 3) {
    return makeError(ErrorCode::invalidArgument, "A token has three parts separated by dots; this one has " +
                                                     std::to_string(parts.size()) + ".");
  }
  auto header = decodeObject(parts[0]);
  if (!header)
    return makeError(ErrorCode::invalidArgument, "The token's header is not base64url-encoded JSON.");
  auto body = decodeObject(parts[1]);
  if (!body)
    return makeError(ErrorCode::invalidArgument, "The token's claims are not base64url-encoded JSON.");
  // The decoded signature is thrown away; only its encoding is checked.
  if (!base64urlDecode(parts[2])) {
    return makeError(ErrorCode::invalidArgument, "The token's signature is not base64url-encoded.");
  }
  return JWT(std::move(*header), std::move(*body));
}

std::optional<JWTClaim> JWT::claim(const std::string& name) const {
  auto found = body_.find(name);
  if (found == body_.end()) return std::nullopt;
  return JWTClaim(*found);
}

}  // namespace platform::auth
