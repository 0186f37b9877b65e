#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "property_list.h"

namespace platform {

struct Notification {
  std::string name;
  PropertyList::Dictionary userInfo;
};

class NotificationCenter;

// Keeps one observer registered. Destroying or resetting the token removes the observer; it may outlive
// its centre.
class ObserverToken {
 public:
  ObserverToken() = default;
  ObserverToken(ObserverToken&& other) noexcept;
  ObserverToken& operator=(ObserverToken&& other) noexcept;
  ObserverToken(const ObserverToken&) = delete;
  ObserverToken& operator=(const ObserverToken&) = delete;
  ~ObserverToken() { reset(); }

  void reset();
  bool isActive() const { return id_ != 0 && !registry_.expired(); }

 private:
  friend class NotificationCenter;
  struct Registry;
  ObserverToken(std::weak_ptr<Registry> registry, std::uint64_t id)
      : registry_(std::move(registry)), id_(id) {}

  std::weak_ptr<Registry> registry_;
  std::uint64_t id_ = 0;
};

// Delivers named notifications to observers, synchronously on the posting thread, in the order the
// observers were added. Thread-safe.
class NotificationCenter {
 public:
  using Observer = std::function<void(const Notification&)>;

  static NotificationCenter& defaultCenter();
  NotificationCenter();
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  // An empty name observes every notification.
  [[nodiscard]] ObserverToken addObserver(std::string name, Observer observer);

  // Observers added while a notification is delivered see the next one, not this one; an observer
  // removed meanwhile is not called any more.
  void post(std::string name, PropertyList::Dictionary info = {});
  void post(const Notification& notification);

 private:
  std::shared_ptr<ObserverToken::Registry> registry_;
};

}  // namespace platform
