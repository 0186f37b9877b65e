/*
 * Finds storyboards by name along a search path: the extra folders in their given order, then the
 * main bundle's resource folder. It loads them, lists their scenes and instantiates a scene named
 * as storyboard and identifier. `directoryOf` decides which folder wins for a name, and
 * `storyboard()`, `instantiate()` and `mainStoryboardName()` all go through it, while `list()`
 * keeps the same first-wins rule with `try_emplace`. `showAsOnlyScreen` replaces the application's
 * root controller, and while a transition runs it tries again every 0.05 s through the main queue.
 */
#include "platform/web/scene_catalog.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "platform/foundation/bundle.h"
#include "platform/foundation/main_queue.h"

namespace platform::web {
namespace {

namespace ui = platform::ui;
using nlohmann::json;

constexpr std::string_view kStoryboardSuffix = ".storyboard.json";

// How often a scene change looks again whether the running transition has ended.
constexpr double kTransitionPollInterval = 0.05;

// "Main.storyboard.json" gives "Main". A file named exactly ".storyboard.json" fails the size
// check, so no storyboard with an empty name is ever listed.
std::optional<std::string> storyboardNameOf(const std::filesystem::path& file) {
  std::string name = file.filename().string();
  if (name.size() <= kStoryboardSuffix.size() || !name.ends_with(kStoryboardSuffix)) return std::nullopt;
  return name.substr(0, name.size() - kStoryboardSuffix.size());
}

}  // namespace

// Splits at the first colon, so "Main:Home:VC" gives storyboard "Main" and identifier "Home:VC".
// "", ":X" and "Main:" give nothing.
std::optional<SceneReference> SceneReference::parse(std::string_view text) {
  auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) return std::nullopt;
  return SceneReference{std::string(text.substr(0, colon)), std::string(text.substr(colon + 1))};
}

SceneCatalog::SceneCatalog(std::vector<std::filesystem::path> extraDirectories)
    : extraDirectories_(std::move(extraDirectories)) {}

// Built anew on each call with the extra folders first, so a storyboard in an extra folder hides a
// bundle storyboard of the same name.
std::vector<std::filesystem::path> SceneCatalog::directories() const {
  auto all = extraDirectories_;
  all.push_back(platform::Bundle::main().resourceDirectory());
  return all;
}

std::optional<std::filesystem::path> SceneCatalog::directoryOf(const std::string& name) const {
  for (const auto& directory : directories()) {
    std::error_code error;
    // The error_code overload keeps a missing or unreadable folder from throwing; such a folder
    // just doesn't match, and the search goes on.
    if (std::filesystem::is_regular_file(directory / (name + std::string(kStoryboardSuffix)), error))
      return directory;
  }
  return std::nullopt;
}

std::shared_ptr<ui::Storyboard> SceneCatalog::storyboard(const std::string& name) const {
  auto directory = directoryOf(name);
  if (!directory) throw std::runtime_error("no storyboard named \"" + name + "\"");
  return ui::Storyboard::load(name, *directory);
}

json SceneCatalog::list() const {
  // The first folder that has a storyboard of a name wins, as in storyboard().
  std::map<std::string, std::filesystem::path> found;
  for (const auto& directory : directories()) {
    std::error_code error;
    // A folder that can't be opened sets `error` and yields an empty iteration, so it adds nothing
    // rather than failing the whole list.
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
      if (auto name = storyboardNameOf(entry.path())) found.try_emplace(*name, directory);
    }
  }
  json storyboards = json::array();
  for (const auto& [name, directory] : found) {
    json item = {{"storyboard", name}, {"scenes", json::array()}};
    // A storyboard that fails to load is still listed, with the exception's text under "error", so
    // one broken file doesn't hide the others.
    try {
      auto board = ui::Storyboard::load(name, directory);
      for (const auto& scene : board->scenes()) {
        if (scene.storyboardIdentifier.empty()) continue;
        item["scenes"].push_back({{"identifier", scene.storyboardIdentifier}, {"class", scene.className}});
      }
    } catch (const std::exception& error) {
      item["error"] = error.what();
    }
    storyboards.push_back(std::move(item));
  }
  return storyboards;
}

std::shared_ptr<ui::ViewController> SceneCatalog::instantiate(const SceneReference& scene) const {
  auto board = storyboard(scene.storyboard);
  // Checked first so that an unknown identifier gives a message naming both the storyboard and the
  // identifier.
  if (board->sceneWithIdentifier(scene.identifier) == nullptr) {
    throw std::runtime_error("storyboard \"" + scene.storyboard + "\" has no scene \"" + scene.identifier +
                             "\"");
  }
  return board->instantiateViewController(scene.identifier);
}

std::optional<std::string> SceneCatalog::mainStoryboardName(ui::UserInterfaceIdiom idiom) const {
  const auto& bundle = platform::Bundle::main();
  // A tablet reads its own key when the Info values have one, as the platform does.
  std::optional<std::string> name;
  if (idiom == ui::UserInterfaceIdiom::pad) name = bundle.infoString("UIMainStoryboardFile~ipad");
  if (!name) name = bundle.infoString("UIMainStoryboardFile");
  // An Info value that names a storyboard no folder has is treated like no value at all.
  if (!name || !directoryOf(*name)) return std::nullopt;
  return name;
}

void showAsOnlyScreen(std::shared_ptr<ui::ViewController> controller) {
  auto& application = ui::Application::shared();
  // Reschedules itself rather than blocking; the controller is moved into each retry's closure,
  // which keeps it alive until it is installed.
  if (application.transitions().isBusy()) {
    platform::asyncAfter(kTransitionPollInterval, [controller = std::move(controller)]() mutable {
      showAsOnlyScreen(std::move(controller));
    });
    return;
  }
  application.reset();
  application.setRootViewController(std::move(controller));
}

}  // namespace platform::web
