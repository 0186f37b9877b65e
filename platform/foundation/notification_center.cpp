/*
 * Delivers notifications by name to registered observers. A shared registry holds the entries, and
 * each ObserverToken keeps a weak reference to it and an id for removing its own entry. A post
 * copies the matching entries under the lock and calls them after releasing it. Each entry's
 * active flag stops a removed observer from being called by a delivery already in progress.
 */
#include "notification_center.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

struct ObserverToken::Registry {
  struct Entry {
    std::uint64_t id;
    std::string name;
    // Shared with deliveries in progress, so an observer may remove itself while it runs.
    std::shared_ptr<const NotificationCenter::Observer> observer;
    // Shared with the copies made by post; cleared on removal.
    std::shared_ptr<std::atomic<bool>> active;
  };

  std::mutex mutex;
  std::vector<Entry> entries;
  std::uint64_t nextId = 1;

  void remove(std::uint64_t id) {
    std::lock_guard lock(mutex);
    auto found =
        std::find_if(entries.begin(), entries.end(), [id](const Entry& entry) { return entry.id == id; });
    if (found == entries.end()) return;
    // Cleared before the erase so that a post that already copied this entry skips it.
    found->active->store(false);
    entries.erase(found);
  }
};

ObserverToken::ObserverToken(ObserverToken&& other) noexcept
    : registry_(std::move(other.registry_)), id_(std::exchange(other.id_, 0)) {}

ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept {
  if (this != &other) {
    reset();
    registry_ = std::move(other.registry_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void ObserverToken::reset() {
  // When the center's registry is already gone, there is nothing left to remove.
  if (auto registry = registry_.lock(); registry && id_ != 0) registry->remove(id_);
  registry_.reset();
  id_ = 0;
}

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter center;
  return center;
}

NotificationCenter::NotificationCenter() : registry_(std::make_shared<ObserverToken::Registry>()) {}

ObserverToken NotificationCenter::addObserver(std::string name, Observer observer) {
  std::lock_guard lock(registry_->mutex);
  const std::uint64_t id = registry_->nextId++;
  registry_->entries.push_back({id, std::move(name), std::make_shared<const Observer>(std::move(observer)),
                                std::make_shared<std::atomic<bool>>(true)});
  return ObserverToken(registry_, id);
}

void NotificationCenter::post(std::string name, PropertyList::Dictionary info) {
  post(Notification{std::move(name), std::move(info)});
}

void NotificationCenter::post(const Notification& notification) {
  std::vector<ObserverToken::Registry::Entry> recipients;
  {
    std::lock_guard lock(registry_->mutex);
    for (const auto& entry : registry_->entries) {
      // An observer registered with an empty name receives every notification.
      if (entry.name.empty() || entry.name == notification.name) recipients.push_back(entry);
    }
  }
  for (const auto& recipient : recipients) {
    // Checked at call time, so an observer removed by an earlier recipient in this delivery is not
    // called.
    if (recipient.active->load()) (*recipient.observer)(notification);
  }
}

}  // namespace platform
