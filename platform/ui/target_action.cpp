/*
 * Keeps target-action entries in one vector, each with a weak reference to its target and the
 * target's address for identity. add refuses a pair that contains already finds. send runs an
 * event's actions in insertion order, working on a copy. The queries read the vector as it stands.
 */
#include "platform/ui/target_action.h"

#include <algorithm>

namespace platform::ui {

bool TargetActions::add(const std::shared_ptr<Object>& target, std::string selector, int event,
                        Action action) {
  // A target that has expired no longer blocks a new entry at the same address.
  if (contains(target.get(), selector, event)) return false;
  entries_.push_back(Entry{target, target.get(), std::move(selector), event, std::move(action)});
  return true;
}

void TargetActions::remove(const Object* target, const std::string& selector, int event) {
  // Matches by address alone, so an expired target's entries are removed too.
  std::erase_if(entries_, [&](const Entry& entry) {
    return entry.targetAddress == target && entry.selector == selector && entry.event == event;
  });
}

bool TargetActions::contains(const Object* target, const std::string& selector, int event) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& entry) {
    // An expired target's address may be reused by a new object; it no longer counts.
    bool sameTarget = entry.targetAddress == target && (target == nullptr || !entry.target.expired());
    return sameTarget && entry.selector == selector && entry.event == event;
  });
}

void TargetActions::send(int event, Object* sender) const {
  // Actions may add or remove pairs while they run; send to the pairs present when the event happened.
  std::vector<Entry> due;
  std::copy_if(entries_.begin(), entries_.end(), std::back_inserter(due),
               [&](const Entry& entry) { return entry.event == event; });
  for (const auto& entry : due) {
    if (entry.targetAddress == nullptr) {
      entry.action(sender);
      continue;
    }
    // An entry without a target always runs. Otherwise the locked pointer keeps the target alive
    // for the action's duration.
    if (auto alive = entry.target.lock()) entry.action(sender);
  }
}

std::vector<std::string> TargetActions::selectors(int event) const {
  std::vector<std::string> names;
  // Entries of expired targets are listed here and counted by count too.
  for (const auto& entry : entries_) {
    if (entry.event == event) names.push_back(entry.selector);
  }
  return names;
}

std::size_t TargetActions::count(int event) const {
  return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(),
                                                [&](const Entry& entry) { return entry.event == event; }));
}

}  // namespace platform::ui
