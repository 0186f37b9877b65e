/*
 * Writes each line to standard error under one mutex and, while a capture is on, also keeps it in
 * a process-wide list that endCapture hands back and empties.
 */
#include "console.h"

#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>

namespace platform::console {
namespace {
std::mutex mutex;
bool capturing = false;
std::vector<std::string> captured;
}  // namespace

void writeLine(std::string_view line) {
  std::lock_guard lock(mutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  if (capturing) captured.emplace_back(line);
}

std::string quoted(std::string_view value, std::size_t most) {
  const bool cut = value.size() > most;
  // The value is cut by bytes before escaping; a cut inside a multi-byte character becomes U+FFFD
  // through the replace handler.
  std::string text = nlohmann::json(std::string(value.substr(0, most)))
                         .dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
  // The "..." goes before the closing quote, inside the quotes.
  if (cut) text.insert(text.size() - 1, "...");
  return text;
}

void beginCapture() {
  std::lock_guard lock(mutex);
  capturing = true;
  captured.clear();
}

std::vector<std::string> endCapture() {
  std::lock_guard lock(mutex);
  capturing = false;
  return std::exchange(captured, {});
}

std::vector<std::string> capturedLines() {
  std::lock_guard lock(mutex);
  return captured;
}

}  // namespace platform::console
