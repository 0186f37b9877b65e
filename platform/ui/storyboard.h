#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/object.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"

namespace platform::ui {

// The storyboard file, read into plain descriptions. A storyboard is the resource
// "<name>.storyboard.json":
//
// { "initialScene": "nav",
//   "scenes": [ { "id": "nav", "class": "NavigationController", "storyboardIdentifier": "Navigation",
//                 "rootScene": "home" },
//               { "id": "home", "class": "HomeVC", "storyboardIdentifier": "HomeVC",
//                 "modalPresentationStyle": "overFullScreen",
//                 "view": { "id": "root", "kind": "view", "frame": [0, 0, 844, 390],
//                           "autoresizing": ["flexibleWidth", "flexibleHeight"],
//                           "properties": { "backgroundColor": "black" },
//                           "subviews": [ { "id": "next", "kind": "button", "class": "VRDButton",
//                                           "frame": [10, 10, 100, 44],
//                                           "properties": { "title": "Next", "tag": 3 },
//                                           "attributes": [ { "name": "fontSize", "type": "number",
//                                                             "value": 20 } ] } ] },
//                 "outlets": [ { "name": "nextButton", "view": "next" } ],
//                 "outletCollections": [ { "name": "buttons", "views": ["next"] } ],
//                 "actions": [ { "view": "next", "event": "touchUpInside", "selector": "clickNext:" } ],
//                 "segues": [ { "identifier": "goNext", "kind": "show", "destination": "next",
//                               "trigger": "next" } ] } ] }
//
// Views may also carry "connections" ({"delegate": "owner"}), "gestures" ([{"kind": "tap" | "longPress",
// "selector": "handleTap:"}]) and, in table and collection views, "prototypes" ([{"reuseIdentifier": "Cell",
// "view": {...}, "outlets": [...], "actions": [...]}]) whose outlets and actions belong to the cell (an
// action with "target": "owner" goes to the scene's controller instead), and "constraints" ([{"id": "okWidth",
// "attribute": "width" | "height", "constant": 110}]) that an outlet names by {"name": ..., "constraint":
// "okWidth"} (LayoutConstraint). Frames are [x, y, width, height];
// fonts {"name", "size", "bold"}; colours a name or "#RRGGBB[AA]"; per-state button properties add the
// state: "title.selected".

struct NamedValue {
  std::string name;
  AttributeValue value;
};

struct OutletDescription {
  std::string name;
  std::vector<std::string> viewIds;
  std::string constraintId;  // an outlet may name a constraint of a view instead
};

// A constraint holding a view's "width" or "height" at `constant` (LayoutConstraint).
struct ConstraintDescription {
  std::string id;
  std::string attribute;
  double constant = 0;
};

struct ActionDescription {
  std::string viewId;
  std::string event;
  std::string selector;
  bool targetsOwner = false;  // in a cell prototype: the scene's controller rather than the cell
};

// A segue of this kind puts the destination's controller into the view named by "trigger" (a container
// view) as a child of the scene's controller, when the scene's view loads: the child and its view exist
// before the parent's viewDidLoad, and the parent's prepare(segue, nullptr) sees it first.
inline constexpr const char* kEmbedSegue = "embed";

struct SegueDescription {
  std::string identifier;
  std::string kind;         // "show", "presentModally" or "embed"
  std::string destination;  // scene id
  std::string trigger;      // view id of the control that triggers it (embed: the container view); empty for
                            // code-only segues
  std::string presentation;
  bool animated = true;
};

struct GestureDescription {
  std::string kind;  // "tap" or "longPress"
  std::string selector;
  std::vector<NamedValue> properties;
};

struct ViewDescription;

struct PrototypeDescription {
  std::string reuseIdentifier;
  std::shared_ptr<ViewDescription> view;
  std::vector<OutletDescription> outlets;
  std::vector<OutletDescription> outletCollections;
  std::vector<ActionDescription> actions;
};

struct ViewDescription {
  std::string id;
  std::string kind;
  std::string customClass;
  Rect frame;
  std::uint32_t autoresizingMask = 0;
  std::vector<NamedValue> properties;
  std::vector<NamedValue> attributes;
  std::vector<std::pair<std::string, std::string>> connections;
  std::vector<GestureDescription> gestures;
  std::vector<ConstraintDescription> constraints;
  std::vector<ViewDescription> subviews;
  std::vector<PrototypeDescription> prototypes;

  // The registered class to create: the custom class, else the platform class of the kind.
  std::string className() const;
};

struct SceneDescription {
  std::string id;
  std::string className;
  std::string storyboardIdentifier;
  std::string modalPresentationStyle;
  std::string title;
  std::string rootScene;  // navigation controllers: the scene of the root view controller
  std::shared_ptr<ViewDescription> view;
  std::vector<OutletDescription> outlets;
  std::vector<OutletDescription> outletCollections;
  std::vector<ActionDescription> actions;
  std::vector<SegueDescription> segues;
  std::vector<NamedValue> attributes;
};

// The platform class for a storyboard view kind ("label" → "Label"); empty for an unknown kind.
std::string_view platformClassForKind(std::string_view kind);

// A segue on its way: the source prepares the destination in prepare(segue, sender).
class StoryboardSegue {
 public:
  StoryboardSegue(std::string identifier, ViewController& source, std::shared_ptr<ViewController> destination)
      : identifier_(std::move(identifier)), source_(source), destination_(std::move(destination)) {}

  const std::string& identifier() const { return identifier_; }
  ViewController& source() const { return source_; }
  ViewController& destination() const { return *destination_; }
  const std::shared_ptr<ViewController>& destinationPointer() const { return destination_; }
  // The destination as T, or nullptr when it is of another class: how a source tells destinations apart.
  template <class T>
  T* destinationAs() const {
    return dynamic_cast<T*>(destination_.get());
  }

 private:
  std::string identifier_;
  ViewController& source_;
  std::shared_ptr<ViewController> destination_;
};

// A storyboard: scenes that make view controllers, with their views, outlets, actions and segues.
class Storyboard : public std::enable_shared_from_this<Storyboard> {
 public:
  // Finds "<name>.storyboard.json" among the main bundle's resources. Throws when it is missing or
  // unreadable.
  static std::shared_ptr<Storyboard> load(const std::string& name);
  static std::shared_ptr<Storyboard> load(const std::string& name, const std::filesystem::path& directory);
  static std::shared_ptr<Storyboard> fromJson(const std::string& name, const std::string& json);

  const std::string& name() const { return name_; }
  const std::vector<SceneDescription>& scenes() const { return scenes_; }
  const SceneDescription* sceneWithId(std::string_view id) const;
  const SceneDescription* sceneWithIdentifier(std::string_view storyboardIdentifier) const;

  // Throws when no scene has the identifier or its class is unknown (programming errors).
  std::shared_ptr<ViewController> instantiateViewController(const std::string& storyboardIdentifier);
  std::shared_ptr<ViewController> instantiateInitialViewController();
  std::shared_ptr<ViewController> instantiateScene(const SceneDescription& scene);

  // Every problem of every scene: unknown classes, kinds, properties, actions and segue destinations,
  // outlets that name no member or a view of the wrong type, and outlets a class declares that the scene
  // leaves unconnected. Builds each scene's views without running any controller's lifecycle.
  std::vector<std::string> validate();

  // Used by ViewController::loadView: builds the scene's views and connects them to the owner.
  std::shared_ptr<View> loadSceneView(ViewController& owner, const SceneDescription& scene);
  // Used by ViewController::performSegue.
  // `shown` runs when the destination's push or presentation has ended.
  void performSegue(ViewController& source, const std::string& identifier, Object* sender,
                    std::function<void()> shown = {});

 private:
  Storyboard() = default;
  void embedChildren(ViewController& owner, const SceneDescription& scene, View& root);

  std::string name_;
  std::string initialScene_;
  std::vector<SceneDescription> scenes_;
};

}  // namespace platform::ui
