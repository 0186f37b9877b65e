#pragma once

#include <filesystem>
#include <optional>

#include "platform/foundation/error.h"

namespace platform::store {

// Copies the SQLite file at `from`, read with its log ("<from>-wal", applied to the copy, never written into
// `from`), to `to`, whole or not at all: the copy is made in a temporary file beside `to` (one left by an
// interrupted copy is made anew), checked, flushed to disk and only then renamed into place. A log beside
// `to` cannot be the copy's and would be applied to it, so a log with content there is set aside first as
// "<to>-wal.damaged-N" (with its index), with a console line that says so. `to` must not exist. The files
// at `from` stay as they were. Errors (domain "NSCocoaErrorDomain"): 259 when `from` is not SQLite or the
// copy fails its check, 134080 when it cannot be read or the copy cannot be written (a full disk); nothing
// is left at `to` then.
[[nodiscard]] std::optional<platform::Error> copyStoreFile(const std::filesystem::path& from,
                                                           const std::filesystem::path& to);

}  // namespace platform::store
