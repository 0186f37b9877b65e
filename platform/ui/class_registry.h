#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/object.h"
#include "platform/ui/view.h"

namespace platform::ui {

// Classes by name, as storyboards name them: a factory plus the tables of outlets, outlet collections,
// actions (by selector) and settable attributes, so that the storyboard loader can connect a scene to
// its controller and views. Tables are inherited from the registered superclass.
class ClassRegistry {
 public:
  using Factory = std::function<std::shared_ptr<Object>()>;
  // Each setter answers false when the object or the view is not of the type the member holds.
  // An outlet holds a view or another storyboard object (a layout constraint).
  using OutletSetter = std::function<bool(Object& owner, const std::shared_ptr<Object>& object)>;
  using CollectionSetter =
      std::function<bool(Object& owner, const std::vector<std::shared_ptr<View>>& views)>;
  using ActionMethod = std::function<void(Object& owner, Object* sender)>;
  using AttributeSetter = std::function<bool(Object& owner, const AttributeValue& value)>;

  struct ClassInfo {
    std::string name;
    std::string superclass;
    Factory factory;
    std::map<std::string, OutletSetter, std::less<>> outlets;
    std::map<std::string, CollectionSetter, std::less<>> outletCollections;
    std::map<std::string, ActionMethod, std::less<>> actions;
    std::map<std::string, AttributeSetter, std::less<>> attributes;
  };

  // The process's registry; the platform's own classes are in it from the start.
  static ClassRegistry& shared();

  // Adds or replaces a class. The superclass must be registered already (empty for a root class).
  ClassInfo& add(std::string name, std::string superclass, Factory factory);
  const ClassInfo* find(std::string_view name) const;
  bool isKindOf(std::string_view name, std::string_view ancestor) const;
  // Creates an instance and marks it with the registered name; nullptr for an unknown class.
  std::shared_ptr<Object> create(std::string_view name) const;

  // Look-ups through the superclass chain; nullptr when the class has no such entry.
  const OutletSetter* outlet(std::string_view className, std::string_view name) const;
  const CollectionSetter* outletCollection(std::string_view className, std::string_view name) const;
  const ActionMethod* action(std::string_view className, std::string_view selector) const;
  const AttributeSetter* attribute(std::string_view className, std::string_view name) const;
  // Every outlet and outlet collection name of the class and its superclasses.
  std::vector<std::string> allOutletNames(std::string_view className) const;

  // Runs after awakeFromNib of every storyboard view of type T, subclasses included, in the order
  // added: how the application extends all views of a platform class (every button, every text field).
  template <class T>
  void addAwakeExtension(std::function<void(T&)> extension) {
    awakeExtensions_.push_back([extension = std::move(extension)](View& view) {
      if (auto* typed = dynamic_cast<T*>(&view)) extension(*typed);
    });
  }
  void runAwakeExtensions(View& view) const;

 private:
  ClassRegistry();
  template <class Table>
  const typename Table::mapped_type* lookUp(std::string_view className, std::string_view key,
                                            Table ClassInfo::*table) const;

  std::map<std::string, ClassInfo, std::less<>> classes_;
  std::vector<std::function<void(View&)>> awakeExtensions_;
};

// Registers class T under `name`:
//   registerClass<AlertVC>("AlertVC", "ViewController")
//       .outlet("titleLabel", &AlertVC::titleLabel)
//       .outletCollection("buttons", &AlertVC::buttons)
//       .action("clickYes:", &AlertVC::clickYes);
template <class T>
class ClassRegistration {
 public:
  ClassRegistration(std::string name, std::string superclass)
      : info_(ClassRegistry::shared().add(std::move(name), std::move(superclass), [] {
          return std::static_pointer_cast<Object>(std::make_shared<T>());
        })) {}

  template <class V>
  ClassRegistration& outlet(const std::string& name, std::shared_ptr<V> T::*member) {
    info_.outlets[name] = [member](Object& owner, const std::shared_ptr<Object>& object) {
      return assign<V>(owner, object,
                       [&](T& typedOwner, std::shared_ptr<V> typed) { typedOwner.*member = std::move(typed); });
    };
    return *this;
  }

  template <class V>
  ClassRegistration& outlet(const std::string& name, std::weak_ptr<V> T::*member) {
    info_.outlets[name] = [member](Object& owner, const std::shared_ptr<Object>& object) {
      return assign<V>(owner, object, [&](T& typedOwner, std::shared_ptr<V> typed) { typedOwner.*member = typed; });
    };
    return *this;
  }

  template <class V>
  ClassRegistration& outletCollection(const std::string& name, std::vector<std::shared_ptr<V>> T::*member) {
    info_.outletCollections[name] = [member](Object& owner, const std::vector<std::shared_ptr<View>>& views) {
      auto* object = dynamic_cast<T*>(&owner);
      if (object == nullptr) return false;
      std::vector<std::shared_ptr<V>> typed;
      for (const auto& view : views) {
        auto cast = std::dynamic_pointer_cast<V>(view);
        if (!cast) return false;
        typed.push_back(std::move(cast));
      }
      object->*member = std::move(typed);
      return true;
    };
    return *this;
  }

  ClassRegistration& action(const std::string& selector, void (T::*method)(Object*)) {
    info_.actions[selector] = [method](Object& owner, Object* sender) {
      if (auto* object = dynamic_cast<T*>(&owner)) (object->*method)(sender);
    };
    return *this;
  }

  ClassRegistration& action(const std::string& selector, void (T::*method)()) {
    info_.actions[selector] = [method](Object& owner, Object*) {
      if (auto* object = dynamic_cast<T*>(&owner)) (object->*method)();
    };
    return *this;
  }

  // A designable property the storyboard sets by name through the class's setter.
  template <class V>
  ClassRegistration& attribute(const std::string& name, void (T::*setter)(V)) {
    using Value = std::remove_cvref_t<V>;
    info_.attributes[name] = [setter](Object& owner, const AttributeValue& value) {
      auto* object = dynamic_cast<T*>(&owner);
      if (object == nullptr) return false;
      if constexpr (std::is_arithmetic_v<Value> && !std::is_same_v<Value, bool>) {
        auto number = attributeAs<double>(value);
        if (!number) return false;
        (object->*setter)(static_cast<Value>(*number));
      } else {
        auto typed = attributeAs<Value>(value);
        if (!typed) return false;
        (object->*setter)(*typed);
      }
      return true;
    };
    return *this;
  }

 private:
  template <class V, class Assign>
  static bool assign(Object& owner, const std::shared_ptr<Object>& value, Assign assignTyped) {
    auto* object = dynamic_cast<T*>(&owner);
    auto typed = std::dynamic_pointer_cast<V>(value);
    if (object == nullptr || !typed) return false;
    assignTyped(*object, std::move(typed));
    return true;
  }

  ClassRegistry::ClassInfo& info_;
};

template <class T>
ClassRegistration<T> registerClass(std::string name, std::string superclass) {
  return ClassRegistration<T>(std::move(name), std::move(superclass));
}

}  // namespace platform::ui
