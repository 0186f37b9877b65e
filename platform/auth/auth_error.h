#pragma once

#include <optional>
#include <string>

#include "platform/foundation/error.h"

namespace platform::auth {

// The errors of the sign-in library, in their own domain. A caller tells them apart by code; the OAuth
// error the provider answered, if any, is in the user information under kOAuthErrorKey.
inline constexpr const char* kErrorDomain = "platform.auth";
inline constexpr const char* kOAuthErrorKey = "OAuthError";
inline constexpr const char* kOAuthErrorDescriptionKey = "OAuthErrorDescription";

enum class ErrorCode : int {
  invalidArgument = 1,      // a URL, configuration or parameter of the wrong shape
  interactionRequired = 2,  // the provider wants the person again: run the interactive sign-in
  serverDeclined = 3,       // the provider answered with an OAuth error other than the above
  network = 4,              // the provider could not be reached: no connection, no answer in time, or an
                            // answer that is not the provider's (HTTP 5xx, a body that is no JSON object:
                            // what a gateway in front of it says)
  badServerResponse = 5,    // the provider answered JSON that is not a token response
  userCanceled = 6,         // the person declined, or a newer interactive sign-in replaced this one
  noHost = 7,               // nobody is there to show the sign-in page to the person
  cacheUnavailable = 8,     // the account cache could not be read or written
  idTokenRejected = 9,      // the ID token is not for this client, from another issuer, expired, unsigned,
                            // replayed, or a renewal's names another person than the sign-in's
  notAdmitted = 10,         // the caller's admission refused the person a renewal's ID token names
};

platform::Error makeError(ErrorCode code, const std::string& description, const std::string& oauthError = {},
                          const std::string& oauthDescription = {});

// The code of an error of this library; nothing for errors of other domains.
std::optional<ErrorCode> errorCode(const platform::Error& error);
bool isInteractionRequired(const platform::Error& error);

}  // namespace platform::auth
