#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/object.h"

namespace platform::ui {

// The target-action pairs of a control event or a gesture recogniser. The target is held weakly: a target
// that has gone receives nothing. A pair (target, selector) is kept once per event, so wiring the same
// action twice (in the storyboard and again in code, or on every layout pass) still sends it once.
class TargetActions {
 public:
  using Action = std::function<void(Object* sender)>;

  // `target` may be empty for an action that belongs to no object (a closure of a test).
  // Returns false when the pair was already there.
  bool add(const std::shared_ptr<Object>& target, std::string selector, int event, Action action);
  void remove(const Object* target, const std::string& selector, int event);
  // Runs the actions of `event` in the order they were added.
  void send(int event, Object* sender) const;

  bool contains(const Object* target, const std::string& selector, int event) const;
  std::vector<std::string> selectors(int event) const;
  std::size_t count(int event) const;

 private:
  struct Entry {
    std::weak_ptr<Object> target;
    const Object* targetAddress;  // identity only; never dereferenced
    std::string selector;
    int event;
    Action action;
  };
  std::vector<Entry> entries_;
};

}  // namespace platform::ui
