#pragma once

#include <utility>
#include <variant>

#include "platform/foundation/error.h"

namespace platform {

// A value, or the error that kept it from being made. Services that can fail answer with one, so the caller
// has to look before it uses the value.
template <class T>
class Expected {
 public:
  Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Expected(platform::Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool hasValue() const { return state_.index() == 0; }
  explicit operator bool() const { return hasValue(); }

  // Only when hasValue(); otherwise std::bad_variant_access, as a programming error should.
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  // Only when !hasValue().
  const platform::Error& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, platform::Error> state_;
};

}  // namespace platform
