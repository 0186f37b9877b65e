#pragma once

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/view_controller.h"

namespace platform::web {

// A scene named by its storyboard and its storyboard identifier: "Main:HomeVC".
struct SceneReference {
  std::string storyboard;
  std::string identifier;

  // Nothing when either part is empty or the colon is missing.
  static std::optional<SceneReference> parse(std::string_view text);
  std::string text() const { return storyboard + ":" + identifier; }
  friend bool operator==(const SceneReference&, const SceneReference&) = default;
};

// The storyboards a developer can open scenes of: those in the extra folders (searched first), then the
// main bundle's. Main thread only.
class SceneCatalog {
 public:
  explicit SceneCatalog(std::vector<std::filesystem::path> extraDirectories = {});

  // Throws std::runtime_error when no folder has the storyboard.
  std::shared_ptr<platform::ui::Storyboard> storyboard(const std::string& name) const;
  // [{"storyboard": name, "scenes": [{"identifier", "class"}]}], by name; scenes without an identifier
  // cannot be opened and are left out. A storyboard that does not read is listed with its "error".
  nlohmann::json list() const;
  // Throws std::runtime_error for an unknown storyboard, identifier or class.
  std::shared_ptr<platform::ui::ViewController> instantiate(const SceneReference& scene) const;

  // The storyboard the application starts with on this idiom (Info "UIMainStoryboardFile"; a tablet reads
  // "UIMainStoryboardFile~ipad" when the Info values have it), when that storyboard exists.
  std::optional<std::string> mainStoryboardName(platform::ui::UserInterfaceIdiom idiom) const;

 private:
  std::optional<std::filesystem::path> directoryOf(const std::string& name) const;
  std::vector<std::filesystem::path> directories() const;

  std::vector<std::filesystem::path> extraDirectories_;
};

// Makes the controller the root of a fresh window, so that nothing of the previous screens stays on it.
// A transition that is running ends first: the change waits on the main queue until then.
void showAsOnlyScreen(std::shared_ptr<platform::ui::ViewController> controller);

}  // namespace platform::web
