#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The byte encodings of OAuth and JWT (RFC 4648 base64url, SHA-256, PKCE), over OpenSSL.
namespace platform::auth {

// Without padding, as tokens and PKCE carry it.
std::string base64urlEncode(std::string_view bytes);
// Accepts the text with or without its "=" padding; nothing when it is not base64url.
std::optional<std::string> base64urlDecode(std::string_view text);

// The 32-byte digest.
std::string sha256(std::string_view bytes);

// `byteCount` bytes from the system's secure random source, base64url-encoded.
std::string randomURLSafeToken(std::size_t byteCount = 32);

// The S256 code challenge of a PKCE code verifier: base64url(SHA-256(verifier)).
std::string pkceChallenge(std::string_view verifier);

}  // namespace platform::auth
