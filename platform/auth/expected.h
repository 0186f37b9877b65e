#pragma once

#include "platform/foundation/expected.h"

namespace platform::auth {

// The sign-in library answers every request with a value or the error that kept it from being made.
using platform::Expected;

}  // namespace platform::auth
