#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The person's answers to the system's access questions, one store for every kind of access ("camera",
// "photoLibrary", "location"): the system's prompts and its settings page write here, and the services
// read here first. Kept in the container's "permissions.json" (written atomically, readable by the owner
// only); until an answer is kept, the device profile's first answer stands. Safe from any thread.
namespace permission_answers {

// The kept answer ("authorized", "denied", "whenInUse", ...), nothing when none is kept.
std::optional<std::string> kept(std::string_view access);
// Keeps `answer` as the answer for `access`, in place of any earlier one. False when the file cannot be
// written (the device's storage full): the answer then holds only until the application ends, and the
// caller tells the person.
[[nodiscard]] bool keep(std::string_view access, std::string_view answer);
// Forgets the kept answer, so that the device profile's first answer stands again.
void forget(std::string_view access);

// The system's question about `access` is on screen. An answer kept while it shows, other than
// "notDetermined" (given on the settings page, say), is the question's answer: `answered` hears it once,
// on the thread that keeps it, after it is kept, and the question is over. One question per access: a
// later one replaces it. Questions of another container's run are forgotten.
void awaitAnswer(std::string_view access, std::function<void(const std::string& answer)> answered);
// The question was answered on screen or went away: a later answer no longer concerns it.
void stopAwaiting(std::string_view access);

}  // namespace permission_answers
}  // namespace platform
