/*
 * Implements base64url, SHA-256 and the random-token helpers on top of OpenSSL's standard base64
 * and digest routines. Encoding runs OpenSSL's padded base64, then strips the padding and swaps
 * the two URL-unsafe characters. Decoding checks the text, swaps the characters back and restores
 * the padding before calling OpenSSL. The PKCE challenge and the random token both pass their
 * bytes through the encoder. A failing digest or random source throws instead of returning a
 * value.
 */
#include "platform/auth/encoding.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace platform::auth {
namespace {

bool isBase64urlCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

std::string base64urlEncode(std::string_view bytes) {
  // There are four characters for each started group of three bytes. For example, 5 bytes give
  // 4*((5+2)/3) = 8 characters, and the last is '=' padding, which the loop below removes, leaving
  // 7.
  std::string text(4 * ((bytes.size() + 2) / 3), '\0');
  int length =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(length));
  while (!text.empty() && text.back() == '=') text.pop_back();
  std::replace(text.begin(), text.end(), '+', '-');
  std::replace(text.begin(), text.end(), '/', '_');
  return text;
}

std::optional<std::string> base64urlDecode(std::string_view text) {
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  std::string_view body = text.substr(0, text.size() - padding);
  if (!std::all_of(body.begin(), body.end(), isBase64urlCharacter)) return std::nullopt;
  // A single character past a full group cannot carry a byte; padding must complete the last group.
  if (body.size() % 4 == 1) return std::nullopt;
  // When padding is present it must complete the group: "QQ=" (2+1) fails, while "QQ==" passes.
  if (padding != 0 && (body.size() + padding) % 4 != 0) return std::nullopt;

  std::string standard(body);
  std::replace(standard.begin(), standard.end(), '-', '+');
  std::replace(standard.begin(), standard.end(), '_', '/');
  // The input's own padding was stripped above, so this restores it in either case. For example, a
  // 6-character body gets 2 '='.
  std::size_t missing = (4 - standard.size() % 4) % 4;
  standard.append(missing, '=');

  // Three bytes for every four characters. This is an upper bound, since the padding is subtracted
  // after decoding.
  std::string bytes(3 * standard.size() / 4, '\0');
  int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                               reinterpret_cast<const unsigned char*>(standard.data()),
                               static_cast<int>(standard.size()));
  if (length < 0) return std::nullopt;
  // EVP_DecodeBlock counts the padding as zero bytes.
  bytes.resize(static_cast<std::size_t>(length) - missing);
  return bytes;
}

std::string sha256(std::string_view bytes) {
  // Sized for the largest digest OpenSSL produces, then shrunk to the length EVP_Digest reports
  // (32 for SHA-256).
  std::string digest(EVP_MAX_MD_SIZE, '\0');
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), reinterpret_cast<unsigned char*>(digest.data()), &length,
                 EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
  digest.resize(length);
  return digest;
}

std::string randomURLSafeToken(std::size_t byteCount) {
  std::vector<unsigned char> bytes(byteCount);
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    throw std::runtime_error("the secure random source failed");
  }
  // With the default 32 bytes the token is 43 characters: 44 encoded characters, less one '=' of
  // padding.
  return base64urlEncode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string pkceChallenge(std::string_view verifier) {
  // The verifier's text is hashed as given. Its 32-byte digest encodes to 43 characters.
  return base64urlEncode(sha256(verifier));
}

}  // namespace platform::auth
