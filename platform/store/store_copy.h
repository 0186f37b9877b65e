#pragma once

#include <filesystem>
#include <optional>

#include "platform/foundation/error.h"

namespace platform::store {

// Copies the SQLite file at `from`, read with its log ("<from>-wal", applied to the copy, never written into
// `from`), to `to`, whole or not at all. `to` must not exist. The files at `from` stay as they were.
//
// The copy is made in a temporary file beside `to`, ".<to's name>.copying", checked (SQLite's integrity
// check), flushed to disk and only then renamed into place. While it is made, SQLite keeps beside it what
// it keeps beside any database: ".<name>.copying-journal" while pages are written, and, since the copy
// reads as a store with a log, an empty ".<name>.copying-wal" and its index ".<name>.copying-shm" while it
// is checked. None of them outlives the call: they go when the copy is in place or has failed, and
// whatever an interrupted copy left (all four) goes at the start of the next.
//
// A log beside `to` cannot be the copy's and would be applied to it, so a log with content there is set
// aside first as "<to>-wal.damaged-N" (with its index), with a console line that says so. Errors (domain
// "NSCocoaErrorDomain"): 259 when `from` is not SQLite or the copy fails its check, 134080 when it cannot be
// read (another program holds it locked) or the copy cannot be written (a full disk); nothing is left at
// `to` then.
[[nodiscard]] std::optional<platform::Error> copyStoreFile(const std::filesystem::path& from,
                                                           const std::filesystem::path& to);

}  // namespace platform::store
