#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace platform::store {

// A set of primary keys with constant-time insert, erase and lookup, listing its keys in a vector (in no
// particular order: erasing moves the last key into the gap).
class KeySet {
 public:
  bool contains(std::int64_t key) const { return positions_.contains(key); }
  std::size_t size() const { return keys_.size(); }
  const std::vector<std::int64_t>& keys() const { return keys_; }

  void insert(std::int64_t key) {
    if (positions_.try_emplace(key, keys_.size()).second) keys_.push_back(key);
  }

  void erase(std::int64_t key) {
    auto it = positions_.find(key);
    if (it == positions_.end()) return;
    const std::size_t position = it->second;
    positions_.erase(it);
    if (position != keys_.size() - 1) {
      keys_[position] = keys_.back();
      positions_[keys_[position]] = position;
    }
    keys_.pop_back();
  }

 private:
  std::vector<std::int64_t> keys_;
  std::unordered_map<std::int64_t, std::size_t> positions_;
};

}  // namespace platform::store
