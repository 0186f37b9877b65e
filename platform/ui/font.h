#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::ui {

// A font by family or face name and point size. The system font has the name "System".
struct Font {
  static constexpr std::string_view kSystemName = "System";

  std::string name{kSystemName};
  double size = 17;
  bool bold = false;
  bool italic = false;

  static Font system(double size) { return Font{std::string(kSystemName), size, false}; }
  static Font boldSystem(double size) { return Font{std::string(kSystemName), size, true}; }
  static Font italicSystem(double size) { return Font{std::string(kSystemName), size, false, true}; }
  // The named face when the platform has it; nullopt otherwise, as the platform answers nil.
  static std::optional<Font> named(std::string_view name, double size);
  // The named face, or the system font of that size when the platform lacks it.
  static Font namedOrSystem(std::string_view name, double size);
  static bool isAvailable(std::string_view name);

  bool isSystem() const { return name == kSystemName; }
  Font withSize(double newSize) const { return Font{name, newSize, bold, italic}; }
  friend bool operator==(const Font&, const Font&) = default;
};

// The installed font family that stands for a face of the platform (the system font is DejaVu Sans).
const char* installedFamilyFor(const Font& font);

}  // namespace platform::ui
