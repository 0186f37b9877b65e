#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace platform {

// A text of the system's own screens (its questions, the share sheet, the mail composer) in the two
// languages the system speaks. Each service keeps its few texts in a small table of its own; the
// application's texts live in the application's string tables, never here.
struct SystemText {
  std::string_view english;
  std::string_view german;
};

// Buttons that more than one of the system's screens show, worded alike wherever they stand.
inline constexpr SystemText kDontAllowText{"Don't Allow", "Nicht erlauben"};
inline constexpr SystemText kCancelText{"Cancel", "Abbrechen"};

// Whether the device is set to German; every other language gets the system's English.
bool deviceSpeaksGerman();

// The text in the device's language, each "%@" in it replaced by the next of `arguments`, in order.
std::string inDeviceLanguage(const SystemText& text, std::initializer_list<std::string_view> arguments = {});

}  // namespace platform
