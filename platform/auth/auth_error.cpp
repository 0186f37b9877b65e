/*
 * Builds the sign-in library's errors and reads their codes back, keyed by the library's own
 * domain.
 */
#include "platform/auth/auth_error.h"

namespace platform::auth {

platform::Error makeError(ErrorCode code, const std::string& description, const std::string& oauthError,
                          const std::string& oauthDescription) {
  platform::Error error;
  error.domain = kErrorDomain;
  error.code = static_cast<int>(code);
  error.userInfo[platform::Error::kLocalizedDescriptionKey] = description;
  // A blank OAuth text adds no key, so callers check whether the key is present.
  if (!oauthError.empty()) error.userInfo[kOAuthErrorKey] = oauthError;
  if (!oauthDescription.empty()) error.userInfo[kOAuthErrorDescriptionKey] = oauthDescription;
  return error;
}

std::optional<ErrorCode> errorCode(const platform::Error& error) {
  if (error.domain != kErrorDomain) return std::nullopt;
  // Any code in this domain is cast, including numbers the enum does not list.
  return static_cast<ErrorCode>(error.code);
}

bool isInteractionRequired(const platform::Error& error) {
  // Errors of other domains give no code and so compare unequal here.
  return errorCode(error) == ErrorCode::interactionRequired;
}

}  // namespace platform::auth
