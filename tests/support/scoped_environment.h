/*
 * Each set call records the variable's earlier value, unset included, before changing it, and the
 * destructor replays those records in reverse, so any number of sets, even of one name, end as
 * things stood before the first.
 */
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Sets environment variables for one scope and puts the earlier values back when it ends.
class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() {
    // Reverse order makes the oldest record win: with X unset, set X "a" then "b" saves {unset}
    // and {"a"}, so X goes back to "a" and then is unset.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) apply(it->first, it->second);
  }

  // nullptr unsets the variable.
  void set(const std::string& name, const char* value) {
    // Copied into a string at once, since a later setenv may overwrite what getenv pointed to.
    const char* previous = std::getenv(name.c_str());
    saved_.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
    apply(name, value ? std::optional<std::string>(value) : std::nullopt);
  }

 private:
  static void apply(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
