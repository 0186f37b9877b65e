/*
 * Implements the process-wide class registry, a map from storyboard class names to ClassInfo. The
 * constructor seeds it with the platform's classes, each added after its superclass. Look-ups of
 * outlets, actions and attributes walk up from the named class through its superclass chain and
 * return the first match, so an entry on a subclass overrides an inherited one. create builds an
 * object through the class's factory and stamps the registered name on it.
 */
#include "platform/ui/class_registry.h"

#include <set>
#include <stdexcept>

#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/date_picker.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/page_view_controller.h"
#include "platform/ui/stack_view.h"
#include "platform/ui/switch.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "platform/ui/view_controller.h"

namespace platform::ui {

ClassRegistry& ClassRegistry::shared() {
  // A function-local static, built on first use together with the platform classes, before any
  // registerClass call adds to it.
  static ClassRegistry registry;
  return registry;
}

ClassRegistry::ClassRegistry() {
  // A template lambda, so it is called with an explicit type argument through operator()<T>. Each
  // factory returns a default-constructed T as an Object.
  auto platformClass = [this]<class T>(const char* name, const char* superclass) {
    add(name, superclass, [] { return std::static_pointer_cast<Object>(std::make_shared<T>()); });
  };
  // The root class has no factory, so create gives nullptr for it. The order below matters,
  // because add refuses a class whose superclass is not yet registered.
  add("Object", "", nullptr);
  platformClass.operator()<View>("View", "Object");
  platformClass.operator()<Window>("Window", "View");
  platformClass.operator()<Label>("Label", "View");
  platformClass.operator()<ImageView>("ImageView", "View");
  platformClass.operator()<StackView>("StackView", "View");
  platformClass.operator()<ScrollView>("ScrollView", "View");
  platformClass.operator()<TextView>("TextView", "ScrollView");
  platformClass.operator()<Control>("Control", "View");
  platformClass.operator()<Button>("Button", "Control");
  platformClass.operator()<TextField>("TextField", "Control");
  platformClass.operator()<Switch>("Switch", "Control");
  platformClass.operator()<DatePicker>("DatePicker", "Control");
  platformClass.operator()<ReusableCell>("ReusableCell", "View");
  platformClass.operator()<TableViewCell>("TableViewCell", "ReusableCell");
  platformClass.operator()<CollectionViewCell>("CollectionViewCell", "ReusableCell");
  // Registered without a factory so that isKindOf and inherited look-ups pass through it, while
  // create still gives nullptr for it.
  add("CellReusingView", "ScrollView", nullptr);
  platformClass.operator()<TableView>("TableView", "CellReusingView");
  platformClass.operator()<CollectionView>("CollectionView", "CellReusingView");
  platformClass.operator()<ViewController>("ViewController", "Object");
  platformClass.operator()<NavigationController>("NavigationController", "ViewController");
  platformClass.operator()<PageViewController>("PageViewController", "ViewController");
}

ClassRegistry::ClassInfo& ClassRegistry::add(std::string name, std::string superclass, Factory factory) {
  // A class with an unknown superclass throws logic_error.
  if (!superclass.empty() && !classes_.contains(superclass)) {
    throw std::logic_error("class " + name + ": register its superclass " + superclass + " first");
  }
  ClassInfo& info = classes_[name];
  // Re-adding a name resets its entry and drops its outlets, actions and attributes. The returned
  // reference stays valid because map nodes do not move, and ClassRegistration keeps it to fill
  // the tables.
  info = ClassInfo{name, std::move(superclass), std::move(factory), {}, {}, {}, {}};
  return info;
}

const ClassRegistry::ClassInfo* ClassRegistry::find(std::string_view name) const {
  auto it = classes_.find(name);
  return it != classes_.end() ? &it->second : nullptr;
}

bool ClassRegistry::isKindOf(std::string_view name, std::string_view ancestor) const {
  // Walks up the chain, for example Button, Control, View, Object. It stops at a root or at an
  // unregistered superclass. A class counts as a kind of itself.
  for (const ClassInfo* info = find(name); info != nullptr; info = find(info->superclass)) {
    if (info->name == ancestor) return true;
    if (info->superclass.empty()) break;
  }
  return false;
}

std::shared_ptr<Object> ClassRegistry::create(std::string_view name) const {
  const ClassInfo* info = find(name);
  // Unknown classes and classes without a factory, such as Object and CellReusingView, give
  // nullptr instead of throwing.
  if (info == nullptr || !info->factory) return nullptr;
  auto object = info->factory();
  // The object records the name it was created under, so an object made for a subclass name keeps
  // that name.
  if (object) object->setRegisteredClassName(info->name);
  return object;
}

// One walk serves all four tables, chosen by member pointer. The nearest class holding the key
// wins.
template <class Table>
const typename Table::mapped_type* ClassRegistry::lookUp(std::string_view className, std::string_view key,
                                                         Table ClassInfo::*table) const {
  for (const ClassInfo* info = find(className); info != nullptr; info = find(info->superclass)) {
    const Table& entries = info->*table;
    if (auto it = entries.find(key); it != entries.end()) return &it->second;
    if (info->superclass.empty()) break;
  }
  return nullptr;
}

const ClassRegistry::OutletSetter* ClassRegistry::outlet(std::string_view className,
                                                         std::string_view name) const {
  return lookUp(className, name, &ClassInfo::outlets);
}

const ClassRegistry::CollectionSetter* ClassRegistry::outletCollection(std::string_view className,
                                                                       std::string_view name) const {
  return lookUp(className, name, &ClassInfo::outletCollections);
}

const ClassRegistry::ActionMethod* ClassRegistry::action(std::string_view className,
                                                         std::string_view selector) const {
  return lookUp(className, selector, &ClassInfo::actions);
}

const ClassRegistry::AttributeSetter* ClassRegistry::attribute(std::string_view className,
                                                               std::string_view name) const {
  return lookUp(className, name, &ClassInfo::attributes);
}

void ClassRegistry::runAwakeExtensions(View& view) const {
  // Runs every extension in the order added; each checks the view's type itself and skips views of
  // other types.
  for (const auto& extension : awakeExtensions_) extension(view);
}

std::vector<std::string> ClassRegistry::allOutletNames(std::string_view className) const {
  std::set<std::string> names;
  // The set merges names from the whole chain and removes duplicates, so the result comes out
  // sorted.
  for (const ClassInfo* info = find(className); info != nullptr; info = find(info->superclass)) {
    for (const auto& [name, setter] : info->outlets) names.insert(name);
    for (const auto& [name, setter] : info->outletCollections) names.insert(name);
    if (info->superclass.empty()) break;
  }
  return {names.begin(), names.end()};
}

}  // namespace platform::ui
