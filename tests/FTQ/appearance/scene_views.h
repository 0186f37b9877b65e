#pragma once

#include <stdexcept>
#include <string>

#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"

namespace ftq {

// The view of a loaded scene that has the storyboard id, as T; throws when there is none of that type.
template <class T = platform::ui::View>
T& sceneView(platform::ui::ViewController& scene, const std::string& storyboardId) {
  T* found = nullptr;
  scene.view().forEachInTree([&](platform::ui::View& view) {
    if (view.storyboardId() == storyboardId) found = dynamic_cast<T*>(&view);
  });
  if (found == nullptr) throw std::runtime_error("no view " + storyboardId + " of the expected type");
  return *found;
}

}  // namespace ftq
