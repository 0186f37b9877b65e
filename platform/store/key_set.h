#pragma once

#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::store {

// A set of primary keys with constant-time insert, erase and lookup, listing its keys in a vector (in no
// particular order: erasing moves the last key into the gap).
//
// Most sets are small (the samples of one plot), and a large save fills many of them: up to kLinearLimit
// keys the vector alone is searched, and the index by key is built only when a set grows beyond that.
class KeySet {
 public:
  bool contains(std::int64_t key) const {
    if (positions_.empty()) return std::find(keys_.begin(), keys_.end(), key) != keys_.end();
    return positions_.contains(key);
  }
  std::size_t size() const { return keys_.size(); }
  const std::vector<std::int64_t>& keys() const { return keys_; }

  void insert(std::int64_t key) {
    if (positions_.empty()) {
      if (contains(key)) return;
      keys_.push_back(key);
      if (keys_.size() > kLinearLimit) index();
      return;
    }
    if (positions_.try_emplace(key, keys_.size()).second) keys_.push_back(key);
  }

  void erase(std::int64_t key) {
    std::size_t position = 0;
    if (positions_.empty()) {
      auto it = std::find(keys_.begin(), keys_.end(), key);
      if (it == keys_.end()) return;
      position = static_cast<std::size_t>(it - keys_.begin());
    } else {
      auto it = positions_.find(key);
      if (it == positions_.end()) return;
      position = it->second;
      positions_.erase(it);
    }
    if (position != keys_.size() - 1) {
      keys_[position] = keys_.back();
      if (!positions_.empty()) positions_[keys_[position]] = position;
    }
    keys_.pop_back();
  }

 private:
  static constexpr std::size_t kLinearLimit = 32;

  void index() {
    positions_.reserve(keys_.size() * 2);
    for (std::size_t position = 0; position < keys_.size(); ++position)
      positions_.emplace(keys_[position], position);
  }

  std::vector<std::int64_t> keys_;
  // Empty while the set is small; open addressing, so no allocation per key once it is large.
  absl::flat_hash_map<std::int64_t, std::size_t> positions_;
};

}  // namespace platform::store
