#include "platform/foundation/permission_answers.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/foundation/bounded_json.h"
#include "platform/foundation/console.h"
#include "platform/foundation/container.h"
#include "platform/foundation/file_io.h"

namespace platform::permission_answers {
namespace {

constexpr const char* kAnswersFile = "permissions.json";
// The answers are one object of texts; a file nested deeper than this is no file of answers, and written
// back it would run out of stack.
constexpr int kMaxNesting = 64;

struct Store {
  std::mutex mutex;
  std::filesystem::path loadedRoot;
  bool loaded = false;
  nlohmann::json answers = nlohmann::json::object();
  // The questions on screen, by access, waiting for an answer given elsewhere.
  std::map<std::string, std::function<void(const std::string&)>, std::less<>> awaiting;
};

Store& store() {
  static Store instance;
  return instance;
}

// The answers the file keeps. A file that holds no answers (cut off, edited by hand) is set aside, never
// written over, and the device profile's first answers stand until new answers are given.
nlohmann::json readAnswers(const std::filesystem::path& path) {
  auto text = readFile(path);
  if (!text) return nlohmann::json::object();
  auto answers = parseJsonNestedAtMost(*text, kMaxNesting).value;
  if (answers.is_object()) return answers;
  const auto aside = setDamagedFileAside(path);
  console::writeLine("Permissions: " + path.string() + " is damaged (not a JSON object of answers); " +
                     (aside ? "it is kept as " + aside->filename().string() : std::string("it stays as it is")) +
                     " and the device's first answers stand until new ones are given");
  return nlohmann::json::object();
}

// The answers of the current container, read again when the container changed; the caller holds the lock.
nlohmann::json& answers(Store& s) {
  const auto root = Container::current().root();
  if (!s.loaded || s.loadedRoot != root) {
    s.loaded = true;
    s.loadedRoot = root;
    s.answers = readAnswers(root / kAnswersFile);
    s.awaiting.clear();
  }
  return s.answers;
}

bool write(Store& s) {
  createPrivateDirectoriesBelow(s.loadedRoot, {});
  const auto path = s.loadedRoot / kAnswersFile;
  if (!writeFileAtomically(path, s.answers.dump(2) + "\n")) {
    console::writeLine("Permissions: " + path.string() + " cannot be written; the answers hold until the end");
    return false;
  }
  restrictToOwner(path);
  return true;
}

}  // namespace

std::optional<std::string> kept(std::string_view access) {
  std::lock_guard lock(store().mutex);
  const auto& all = answers(store());
  auto found = all.find(std::string(access));
  if (found == all.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

bool keep(std::string_view access, std::string_view answer) {
  std::function<void(const std::string&)> answered;
  bool written = false;
  {
    std::lock_guard lock(store().mutex);
    Store& s = store();
    answers(s)[std::string(access)] = std::string(answer);
    written = write(s);
    // "Ask next time" answers no question.
    if (answer == "notDetermined") return written;
    if (auto found = s.awaiting.find(access); found != s.awaiting.end()) {
      answered = std::move(found->second);
      s.awaiting.erase(found);
    }
  }
  // Outside the lock: the question's end may read and keep answers itself.
  if (answered) answered(std::string(answer));
  return written;
}

void forget(std::string_view access) {
  std::lock_guard lock(store().mutex);
  if (answers(store()).erase(std::string(access)) > 0) write(store());
}

void awaitAnswer(std::string_view access, std::function<void(const std::string& answer)> answered) {
  std::lock_guard lock(store().mutex);
  Store& s = store();
  answers(s);  // a question belongs to the container it was asked in
  s.awaiting.insert_or_assign(std::string(access), std::move(answered));
}

void stopAwaiting(std::string_view access) {
  std::lock_guard lock(store().mutex);
  if (auto found = store().awaiting.find(access); found != store().awaiting.end()) store().awaiting.erase(found);
}

}  // namespace platform::permission_answers
