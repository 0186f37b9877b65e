#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "platform/ui/color.h"
#include "platform/ui/font.h"
#include "platform/ui/geometry.h"

namespace platform::ui {

// A value a storyboard can give an object by name: a static property of a view or a user-defined runtime
// attribute ("cornerRadius" = 5, "localizable" = true, "textColor" = red).
using AttributeValue =
    std::variant<std::monostate, bool, double, std::string, Color, Font, Point, Size, Rect>;

// Base of views, view controllers and gesture recognisers: what can be a storyboard object, a target or a
// sender. Objects live in shared pointers so that targets and parents can be held weakly.
class Object : public std::enable_shared_from_this<Object> {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  // The name the class registry created this object under, else the platform class's name.
  std::string className() const {
    return registeredClassName_.empty() ? std::string(platformClassName()) : registeredClassName_;
  }
  void setRegisteredClassName(std::string name) { registeredClassName_ = std::move(name); }
  virtual std::string_view platformClassName() const { return "Object"; }

  // Sets a property by name, as storyboards do; false when this class has no such property.
  virtual bool setAttribute(std::string_view name, const AttributeValue& value) { return false; }

 private:
  std::string registeredClassName_;
};

// Reads an attribute value of the wanted type; nullopt when the storyboard gave another type. Numbers
// convert to Booleans and back, as the platform's key-value coding does.
template <class T>
std::optional<T> attributeAs(const AttributeValue& value) {
  if (const T* exact = std::get_if<T>(&value)) return *exact;
  if constexpr (std::is_same_v<T, bool>) {
    if (const double* number = std::get_if<double>(&value)) return *number != 0;
  } else if constexpr (std::is_same_v<T, double>) {
    if (const bool* flag = std::get_if<bool>(&value)) return *flag ? 1.0 : 0.0;
  } else if constexpr (std::is_same_v<T, Color>) {
    if (const std::string* text = std::get_if<std::string>(&value)) return Color::parse(*text);
  }
  return std::nullopt;
}

}  // namespace platform::ui
