/*
 * Reads storyboard JSON into scene and view descriptions and turns them into controllers and view
 * trees. fromJson and the read helpers build the descriptions once, and load caches the parsed
 * result per file and language. instantiateScene makes a controller through the class registry,
 * and loadSceneView has a SceneBuilder build the scene's views depth first, connect attributes,
 * outlets, actions, gestures and segue triggers, wake the views, and then embed child scenes.
 * Problems gathers every error of a pass, so loading throws them in one message while validate
 * returns them as a list.
 */
#include "platform/ui/storyboard.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

#include "platform/foundation/device_profile.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/control.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/layout_constraint.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/resources.h"
#include "platform/ui/reusable_cell.h"

namespace platform::ui {

using Json = nlohmann::ordered_json;

namespace {

// Maps the kind names of the file to platform class names, searched in order by
// platformClassForKind; activityIndicator is built as a plain View. The array size must equal the
// number of entries.
constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kKindClasses{{
    {"view", "View"},
    {"label", "Label"},
    {"button", "Button"},
    {"textField", "TextField"},
    {"textView", "TextView"},
    {"switch", "Switch"},
    {"datePicker", "DatePicker"},
    {"imageView", "ImageView"},
    {"stackView", "StackView"},
    {"scrollView", "ScrollView"},
    {"tableView", "TableView"},
    {"tableViewCell", "TableViewCell"},
    {"collectionView", "CollectionView"},
    {"collectionViewCell", "CollectionViewCell"},
    {"window", "Window"},
    {"activityIndicator", "View"},
}};

// Reading the file --------------------------------------------------------------------------------------

std::string text(const Json& object, const char* key) {
  // A missing key or a value of another type reads as the empty string, which the callers treat as
  // absent.
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Rect rectFrom(const Json& value) {
  // Anything but a four-element array gives the default Rect; non-number elements make get throw a
  // JSON error.
  if (!value.is_array() || value.size() != 4) return {};
  return Rect(value[0].get<double>(), value[1].get<double>(), value[2].get<double>(), value[3].get<double>());
}

std::uint32_t autoresizingFrom(const Json& value) {
  static const std::map<std::string, std::uint32_t, std::less<>> kNames{
      {"flexibleLeftMargin", kFlexibleLeftMargin},   {"flexibleWidth", kFlexibleWidth},
      {"flexibleRightMargin", kFlexibleRightMargin}, {"flexibleTopMargin", kFlexibleTopMargin},
      {"flexibleHeight", kFlexibleHeight},           {"flexibleBottomMargin", kFlexibleBottomMargin},
  };
  std::uint32_t mask = 0;
  if (!value.is_array()) return mask;
  for (const auto& name : value) {
    // Unknown names throw instead of being dropped, and that runtime_error is not one of the JSON
    // errors that fromJson rewraps.
    if (auto it = kNames.find(name.get<std::string>()); it != kNames.end()) {
      mask |= it->second;
    } else {
      throw std::runtime_error("unknown autoresizing flag " + name.dump());
    }
  }
  return mask;
}

// Guesses the type from the JSON shape, booleans before numbers. An object with a size is a font,
// with the system name and no bold or italic unless given; a four-element array is a rect; a pair
// is a Size when the name contains "ize" (contentSize) and a Point otherwise (contentOffset).
AttributeValue valueFrom(std::string_view name, const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return value.get<std::string>();
  if (value.is_object() && value.contains("size")) {
    Font font{value.value("name", std::string(Font::kSystemName)), value["size"].get<double>(),
              value.value("bold", false), value.value("italic", false)};
    return font;
  }
  if (value.is_array() && value.size() == 4) return rectFrom(value);
  if (value.is_array() && value.size() == 2) {
    double a = value[0].get<double>();
    double b = value[1].get<double>();
    if (name.find("ize") != std::string_view::npos) return Size{a, b};
    return Point{a, b};
  }
  // Null, other arrays and objects without size give the empty value.
  return std::monostate{};
}

// A runtime attribute: {"name", "type", "value"}, typed as the design tool types them.
NamedValue runtimeAttributeFrom(const Json& entry) {
  std::string name = text(entry, "name");
  std::string type = text(entry, "type");
  // A missing value reads as null, so the typed cases below throw a JSON error for it; only nil
  // and the shape guess accept it.
  const Json& value = entry.contains("value") ? entry["value"] : Json();
  if (type == "boolean") return {name, value.get<bool>()};
  if (type == "number") return {name, value.get<double>()};
  if (type == "string") return {name, value.get<std::string>()};
  // Localized text is looked up here, at parse time, which is why the parsed cache is kept per
  // language.
  if (type == "localizedString") return {name, localizedText(value.get<std::string>())};
  if (type == "color") {
    auto color = Color::parse(value.get<std::string>());
    // A colour that Color::parse cannot read throws.
    if (!color) throw std::runtime_error("attribute " + name + ": unknown colour " + value.dump());
    return {name, *color};
  }
  if (type == "nil") return {name, std::monostate{}};
  // Any other type falls back to the shape guess of valueFrom.
  return {name, valueFrom(name, value)};
}

std::vector<NamedValue> propertiesFrom(const Json& object) {
  std::vector<NamedValue> out;
  if (!object.is_object()) return out;
  for (const auto& [name, value] : object.items()) out.push_back({name, valueFrom(name, value)});
  return out;
}

std::vector<NamedValue> attributesFrom(const Json& array) {
  std::vector<NamedValue> out;
  if (!array.is_array()) return out;
  for (const auto& entry : array) out.push_back(runtimeAttributeFrom(entry));
  return out;
}

std::vector<OutletDescription> outletsFrom(const Json& array) {
  std::vector<OutletDescription> out;
  if (!array.is_array()) return out;
  for (const auto& entry : array) {
    // An outlet names a constraint, a single view, a list of views, or both view and views, whose
    // ids are then joined in that order.
    OutletDescription outlet{text(entry, "name"), {}, text(entry, "constraint")};
    if (entry.contains("view")) outlet.viewIds.push_back(text(entry, "view"));
    if (entry.contains("views")) {
      for (const auto& id : entry["views"]) outlet.viewIds.push_back(id.get<std::string>());
    }
    out.push_back(std::move(outlet));
  }
  return out;
}

std::vector<ActionDescription> actionsFrom(const Json& array) {
  std::vector<ActionDescription> out;
  if (!array.is_array()) return out;
  for (const auto& entry : array) {
    std::string event = text(entry, "event");
    // The event defaults to touchUpInside, and only a target of "owner" marks the action for the
    // scene's controller.
    out.push_back({text(entry, "view"), event.empty() ? "touchUpInside" : event, text(entry, "selector"),
                   text(entry, "target") == "owner"});
  }
  return out;
}

ViewDescription viewFrom(const Json& object) {
  ViewDescription view;
  view.id = text(object, "id");
  view.kind = text(object, "kind");
  // A view without kind is a plain view.
  if (view.kind.empty()) view.kind = "view";
  view.customClass = text(object, "class");
  // Absent keys default to empty JSON, so each helper gives its empty result.
  view.frame = rectFrom(object.value("frame", Json::array()));
  view.autoresizingMask = autoresizingFrom(object.value("autoresizing", Json::array()));
  view.properties = propertiesFrom(object.value("properties", Json::object()));
  view.attributes = attributesFrom(object.value("attributes", Json::array()));
  const Json connections = object.value("connections", Json::object());
  for (const auto& [name, target] : connections.items()) {
    view.connections.emplace_back(name, target.get<std::string>());
  }
  for (const auto& gesture : object.value("gestures", Json::array())) {
    view.gestures.push_back({text(gesture, "kind"), text(gesture, "selector"),
                             propertiesFrom(gesture.value("properties", Json::object()))});
  }
  for (const auto& constraint : object.value("constraints", Json::array())) {
    view.constraints.push_back({text(constraint, "id"), text(constraint, "attribute"),
                                constraint.value("constant", 0.0)});
  }
  // Children are read recursively in file order, which becomes their subview order.
  for (const auto& child : object.value("subviews", Json::array())) view.subviews.push_back(viewFrom(child));
  for (const auto& prototype : object.value("prototypes", Json::array())) {
    // Each prototype's view description is held through a shared_ptr; the registered factory reads
    // it for every cell it makes.
    view.prototypes.push_back(
        {text(prototype, "reuseIdentifier"),
         std::make_shared<ViewDescription>(viewFrom(prototype.value("view", Json::object()))),
         outletsFrom(prototype.value("outlets", Json::array())),
         outletsFrom(prototype.value("outletCollections", Json::array())),
         actionsFrom(prototype.value("actions", Json::array()))});
  }
  return view;
}

SceneDescription sceneFrom(const Json& object) {
  SceneDescription scene;
  scene.id = text(object, "id");
  scene.className = text(object, "class");
  // A scene without class is a plain ViewController.
  if (scene.className.empty()) scene.className = "ViewController";
  scene.storyboardIdentifier = text(object, "storyboardIdentifier");
  scene.modalPresentationStyle = text(object, "modalPresentationStyle");
  scene.title = text(object, "title");
  scene.rootScene = text(object, "rootScene");
  // A scene without view gets none, and loadSceneView then builds nothing for it.
  if (object.contains("view")) scene.view = std::make_shared<ViewDescription>(viewFrom(object["view"]));
  scene.outlets = outletsFrom(object.value("outlets", Json::array()));
  scene.outletCollections = outletsFrom(object.value("outletCollections", Json::array()));
  scene.actions = actionsFrom(object.value("actions", Json::array()));
  for (const auto& segue : object.value("segues", Json::array())) {
    scene.segues.push_back({text(segue, "identifier"), text(segue, "kind"), text(segue, "destination"),
                            text(segue, "trigger"), text(segue, "presentation"),
                            segue.value("animated", true)});
  }
  scene.attributes = attributesFrom(object.value("attributes", Json::array()));
  return scene;
}

// Building views -----------------------------------------------------------------------------------------

// Problems found while building; loading throws on them, validation lists them.
struct Problems {
  // Without a sink the collected problems are thrown together; with one they are appended to it.
  explicit Problems(std::string where, std::vector<std::string>* sink = nullptr, bool validating = false)
      : where(std::move(where)), sink(sink), validating(validating) {}

  std::string where;
  std::vector<std::string>* sink = nullptr;
  // Validation also reports outlets a class declares that the scene leaves empty.
  bool validating = false;
  std::vector<std::string> found;

  // Each message is prefixed with the place, as in "storyboard Main, scene 3: ...".
  void add(const std::string& problem) { found.push_back(where + ": " + problem); }
  // Nothing is thrown when nothing was found; with a sink the list is appended whether empty or
  // not.
  void raiseOrReport() {
    if (sink != nullptr) {
      sink->insert(sink->end(), found.begin(), found.end());
    } else if (!found.empty()) {
      std::string message = "storyboard problems:";
      for (const auto& p : found) message += "\n  " + p;
      throw std::runtime_error(message);
    }
  }
};

// An attribute setter the registry knows for the class comes first, and its false means a value of
// the wrong type; only without one does the object's own setAttribute try the name.
void applyAttribute(Object& object, const NamedValue& attribute, Problems& problems) {
  const ClassRegistry& registry = ClassRegistry::shared();
  if (const auto* setter = registry.attribute(object.className(), attribute.name)) {
    if (!(*setter)(object, attribute.value))
      problems.add("attribute " + attribute.name + " has the wrong type");
    return;
  }
  if (!object.setAttribute(attribute.name, attribute.value)) {
    problems.add(object.className() + " has no property " + attribute.name);
  }
}

// Builds one view tree against an owner and connects it: build creates views and records ids,
// constraints and a pending list, and connect must follow once the whole tree stands. The owner is
// the scene's controller for a scene and the cell for a prototype; controller_ may be null for a
// prototype built after its controller went away.
class SceneBuilder {
 public:
  SceneBuilder(std::shared_ptr<Storyboard> storyboard, Object& owner, ViewController* controller,
               Problems& problems)
      : storyboard_(std::move(storyboard)), owner_(owner), controller_(controller), problems_(problems) {}

  // Properties are set before the children are built, and the id is recorded only after them.
  std::shared_ptr<View> build(const ViewDescription& description) {
    auto view = makeView(description);
    view->setStoryboardId(description.id);
    view->setFrame(description.frame);
    view->setAutoresizingMask(description.autoresizingMask);
    for (const auto& property : description.properties) {
      if (!view->setAttribute(property.name, property.value)) {
        problems_.add("view " + description.id + " (" + view->className() + ") has no property " +
                      property.name);
      }
    }
    // A cell's children go into its content view, not into the cell itself.
    auto* cell = dynamic_cast<ReusableCell*>(view.get());
    for (const auto& child : description.subviews) {
      auto childView = build(child);
      if (cell != nullptr) {
        cell->contentView().addSubview(childView);
      } else {
        view->addSubview(childView);
      }
    }
    for (const auto& constraint : description.constraints) addConstraint(view, constraint);
    for (const auto& prototype : description.prototypes) registerPrototype(*view, prototype);
    if (!description.id.empty()) {
      // With a repeated id the first view keeps it and the clash is reported.
      if (!views_.emplace(description.id, view).second)
        problems_.add("two views have the id " + description.id);
    }
    // Pending holds a pointer into the description, which must outlive connect; children are
    // pushed before their parent, so the list is in post-order.
    pending_.push_back({view, &description});
    // didInitFromStoryboard runs as soon as a view is built, well before awakeFromNib.
    view->didInitFromStoryboard();
    return view;
  }

  // Connects everything once the tree stands, then wakes the views.
  void connect(const std::vector<OutletDescription>& outlets,
               const std::vector<OutletDescription>& collections,
               const std::vector<ActionDescription>& actions, const std::vector<SegueDescription>& segues) {
    // Runtime attributes, owner connections and gestures wait for this pass, after every view
    // exists; properties were already set in build.
    for (auto& [view, description] : pending_) {
      for (const auto& attribute : description->attributes) applyAttribute(*view, attribute, problems_);
      for (const auto& [name, target] : description->connections) connectToOwner(*view, name, target);
      for (const auto& gesture : description->gestures) addGesture(*view, gesture);
    }
    connectOutlets(outlets, collections);
    for (const auto& action : actions) connectAction(action);
    for (const auto& segue : segues) connectSegueTrigger(segue);
    reportUnconnectedOutlets(outlets, collections);
    // Views wake only after every outlet, action and segue trigger is in place, and the post-order
    // of pending wakes children before their parents.
    for (auto& entry : pending_) {
      entry.view->awakeFromNib();
      ClassRegistry::shared().runAwakeExtensions(*entry.view);
    }
  }

 private:
  struct Pending {
    std::shared_ptr<View> view;
    const ViewDescription* description;
  };

  // The checks run in order: a known kind or class, a class that descends from the kind's platform
  // class, and an object that is a View. Example: kind "label" with class "MyLabel" needs MyLabel
  // registered and a kind of Label.
  std::shared_ptr<View> makeView(const ViewDescription& description) {
    std::string className = description.className();
    const ClassRegistry& registry = ClassRegistry::shared();
    if (className.empty()) {
      problems_.add("view " + description.id + " has the unknown kind " + description.kind);
      return std::make_shared<View>();
    }
    if (registry.find(className) == nullptr) {
      problems_.add("view " + description.id + " has the unknown class " + className);
    } else if (std::string base(platformClassForKind(description.kind));
               !base.empty() && !registry.isKindOf(className, base)) {
      problems_.add("view " + description.id + ": class " + className + " is not a kind of " + base);
    } else if (auto view = std::dynamic_pointer_cast<View>(registry.create(className))) {
      return view;
    } else {
      problems_.add("view " + description.id + ": class " + className + " is not a view");
    }
    // Go on with the kind's platform class so that the rest of the scene can still be checked.
    auto fallback = std::dynamic_pointer_cast<View>(registry.create(platformClassForKind(description.kind)));
    // A plain View is used when the kind's class gives no view either.
    return fallback ? fallback : std::make_shared<View>();
  }

  void addConstraint(const std::shared_ptr<View>& view, const ConstraintDescription& description) {
    std::optional<LayoutConstraint::Attribute> attribute;
    // Only width and height constraints are built.
    if (description.attribute == "width") attribute = LayoutConstraint::Attribute::width;
    if (description.attribute == "height") attribute = LayoutConstraint::Attribute::height;
    if (!attribute) {
      problems_.add("constraint " + description.id + " holds the unknown attribute " + description.attribute);
      return;
    }
    auto constraint = std::make_shared<LayoutConstraint>(view, *attribute, description.constant);
    view->addConstraint(constraint);
    // A constraint without id is still added, but no outlet can name it.
    if (!description.id.empty() && !constraints_.emplace(description.id, constraint).second)
      problems_.add("two constraints have the id " + description.id);
  }

  void registerPrototype(View& view, const PrototypeDescription& prototype) {
    // Prototypes belong only on cell-reusing views, that is tables and collections.
    auto* reusing = dynamic_cast<CellReusingView*>(&view);
    if (reusing == nullptr) {
      problems_.add("view " + view.storyboardId() + " cannot have cell prototypes");
      return;
    }
    // Build the prototype once now, so that its problems are found when the scene loads.
    auto check = makeCell(storyboard_, prototype, controller_, &problems_);
    // The controller is held weakly, so the registered factory does not keep it alive.
    std::weak_ptr<Object> controller =
        controller_ != nullptr ? controller_->weak_from_this() : std::weak_ptr<Object>();
    // The factory keeps the storyboard alive, and with it the prototype it refers to; it passes no
    // outer Problems, so a problem in a later cell throws from the factory.
    reusing->registerCell(prototype.reuseIdentifier, [storyboard = storyboard_, &prototype, controller] {
      auto owner = controller.lock();
      return makeCell(storyboard, prototype, static_cast<ViewController*>(owner.get()), nullptr);
    });
  }

  static std::shared_ptr<ReusableCell> makeCell(const std::shared_ptr<Storyboard>& storyboard,
                                                const PrototypeDescription& prototype,
                                                ViewController* controller, Problems* outer) {
    // When an outer Problems exists, messages gather here and are copied to it below; otherwise
    // raiseOrReport throws them.
    Problems problems{"prototype " + prototype.reuseIdentifier};
    std::vector<std::string> collected;
    if (outer != nullptr) {
      problems.sink = &collected;
      problems.validating = outer->validating;
    }
    // The cell is the owner of its own outlets; the design tool creates it before its contents.
    auto placeholder = std::make_shared<View>();
    SceneBuilder builder(storyboard, *placeholder, controller, problems);
    auto root = builder.build(*prototype.view);
    auto cell = std::dynamic_pointer_cast<ReusableCell>(root);
    if (!cell) {
      problems.add("the prototype view is not a cell");
      cell = std::make_shared<ReusableCell>();
    }
    cell->setReuseIdentifier(prototype.reuseIdentifier);
    // A second builder with the cell as owner takes over the ids, constraints and pending list and
    // connects them; the first builder never connects.
    SceneBuilder connector(storyboard, *cell, controller, problems);
    connector.views_ = builder.views_;
    connector.constraints_ = builder.constraints_;
    connector.pending_ = builder.pending_;
    // Cells have no segues.
    connector.connect(prototype.outlets, prototype.outletCollections, prototype.actions, {});
    problems.raiseOrReport();
    if (outer != nullptr) {
      // Example: the outer place "storyboard Main, scene 3" and the message "prototype Cell: two
      // views have the id x" become "storyboard Main, scene 3, prototype Cell: two views have the
      // id x".
      for (auto& p : collected) outer->found.push_back(outer->where + ", " + p);
    }
    return cell;
  }

  // A missing id is reported under the name of its user and gives nullptr.
  std::shared_ptr<View> viewWithId(const std::string& id, const std::string& usedBy) {
    auto it = views_.find(id);
    if (it == views_.end()) {
      problems_.add(usedBy + " names the missing view " + id);
      return nullptr;
    }
    return it->second;
  }

  void connectOutlets(const std::vector<OutletDescription>& outlets,
                      const std::vector<OutletDescription>& collections) {
    const ClassRegistry& registry = ClassRegistry::shared();
    std::string ownerClass = owner_.className();
    for (const auto& outlet : outlets) {
      // Outlets are looked up on the owner's class in the registry, so only registered outlets
      // connect.
      const auto* setter = registry.outlet(ownerClass, outlet.name);
      if (setter == nullptr) {
        problems_.add(ownerClass + " has no outlet " + outlet.name);
        continue;
      }
      // A constraint outlet ignores any view ids.
      if (!outlet.constraintId.empty()) {
        connectConstraintOutlet(*setter, outlet);
        continue;
      }
      // A plain outlet needs exactly one view id; zero or several are reported.
      if (outlet.viewIds.size() != 1) {
        problems_.add("outlet " + outlet.name + " must name one view");
        continue;
      }
      auto view = viewWithId(outlet.viewIds.front(), "outlet " + outlet.name);
      // The setter answers false when the object is not of the outlet's type.
      if (view && !(*setter)(owner_, view)) {
        problems_.add("outlet " + outlet.name + ": view " + outlet.viewIds.front() + " (" +
                      view->className() + ") has the wrong type");
      }
    }
    for (const auto& collection : collections) {
      const auto* setter = registry.outletCollection(ownerClass, collection.name);
      if (setter == nullptr) {
        problems_.add(ownerClass + " has no outlet collection " + collection.name);
        continue;
      }
      std::vector<std::shared_ptr<View>> views;
      for (const auto& id : collection.viewIds) {
        // Missing ids are reported and left out; the rest are still handed to the setter.
        if (auto view = viewWithId(id, "outlet collection " + collection.name)) views.push_back(view);
      }
      if (!(*setter)(owner_, views))
        problems_.add("outlet collection " + collection.name + " holds a view of the wrong type");
    }
  }

  void connectConstraintOutlet(const ClassRegistry::OutletSetter& setter, const OutletDescription& outlet) {
    auto found = constraints_.find(outlet.constraintId);
    if (found == constraints_.end()) {
      problems_.add("outlet " + outlet.name + " names the missing constraint " + outlet.constraintId);
    } else if (!setter(owner_, found->second)) {
      problems_.add("outlet " + outlet.name + ": constraint " + outlet.constraintId + " is of the wrong type");
    }
  }

  void reportUnconnectedOutlets(const std::vector<OutletDescription>& outlets,
                                const std::vector<OutletDescription>& collections) {
    if (!problems_.validating) return;  // a loading scene simply leaves them empty
    std::set<std::string, std::less<>> connected;
    for (const auto& o : outlets) connected.insert(o.name);
    for (const auto& o : collections) connected.insert(o.name);
    // Every registered outlet of the class that the scene names in neither list is reported.
    for (const auto& name : ClassRegistry::shared().allOutletNames(owner_.className())) {
      if (!connected.contains(name))
        problems_.add("outlet " + name + " of " + owner_.className() + " is not connected");
    }
  }

  Object* actionTarget(bool targetsOwner) {
    // Owner-targeted actions go to the controller, and so does everything in a scene, where owner
    // and controller are one; in a cell the other actions go to the cell. A cell built without
    // controller gets nullptr for owner-targeted actions.
    if (targetsOwner || &owner_ == static_cast<Object*>(controller_)) return controller_;
    return &owner_;
  }

  void connectAction(const ActionDescription& action) {
    Object* target = actionTarget(action.targetsOwner);
    if (target == nullptr) {
      problems_.add("action " + action.selector + " has no controller to go to");
      return;
    }
    std::string targetClass = target->className();
    const auto* method = ClassRegistry::shared().action(targetClass, action.selector);
    // Method, event and control are each checked and reported before the single return, so one
    // action can add several problems.
    if (method == nullptr) problems_.add(targetClass + " has no action " + action.selector);
    auto event = controlEventNamed(action.event);
    if (!event) problems_.add("action " + action.selector + " has the unknown event " + action.event);
    auto view = viewWithId(action.viewId, "action " + action.selector);
    auto control = std::dynamic_pointer_cast<Control>(view);
    if (view && !control)
      problems_.add("action " + action.selector + ": view " + action.viewId + " is not a control");
    if (method == nullptr || !event || !control) return;
    // The target gets a strong pointer while the handler holds it weakly and skips the call once
    // it is gone.
    auto targetPointer = target->shared_from_this();
    std::weak_ptr<Object> weakTarget = targetPointer;
    control->addTarget(targetPointer, action.selector, *event,
                       [weakTarget, method = *method](Object* sender) {
                         if (auto alive = weakTarget.lock()) method(*alive, sender);
                       });
  }

  void connectSegueTrigger(const SegueDescription& segue) {
    if (segue.kind == kEmbedSegue) {
      // The container view: its child is embedded when the scene's view loads (see embedChildren).
      if (segue.trigger.empty())
        problems_.add("embed segue " + segue.identifier + " names no container view");
      else
        viewWithId(segue.trigger, "segue " + segue.identifier);
      return;
    }
    // A segue without trigger is performed from code only, and wiring a trigger needs a
    // controller.
    if (segue.trigger.empty() || controller_ == nullptr) return;
    auto view = viewWithId(segue.trigger, "segue " + segue.identifier);
    auto control = std::dynamic_pointer_cast<Control>(view);
    if (view && !control)
      problems_.add("segue " + segue.identifier + ": trigger " + segue.trigger + " is not a control");
    if (!control) return;
    auto owner = controller_->shared_from_this();
    std::weak_ptr<Object> weakOwner = owner;
    control->addTarget(owner, "segue:" + segue.identifier, ControlEvent::touchUpInside,
                       [weakOwner, identifier = segue.identifier](Object* sender) {
                         auto alive = std::static_pointer_cast<ViewController>(weakOwner.lock());
                         // Each touch asks shouldPerformSegue before performing.
                         if (alive && alive->shouldPerformSegue(identifier, sender))
                           alive->performSegue(identifier, sender);
                       });
  }

  void connectToOwner(View& view, const std::string& name, const std::string& target) {
    // Only the target "owner" is known, and it resolves to the controller; any other target, or a
    // refusal by the view, is reported.
    Object* object = target == "owner" ? actionTarget(true) : nullptr;
    if (object == nullptr || !view.connectToOwner(name, *object)) {
      problems_.add("view " + view.storyboardId() + ": cannot connect " + name + " to " + target);
    }
  }

  void addGesture(View& view, const GestureDescription& gesture) {
    std::shared_ptr<GestureRecognizer> recognizer;
    // Only tap and long-press gestures are built.
    if (gesture.kind == "tap") {
      recognizer = std::make_shared<TapGestureRecognizer>();
    } else if (gesture.kind == "longPress") {
      recognizer = std::make_shared<LongPressGestureRecognizer>();
    } else {
      problems_.add("view " + view.storyboardId() + " has the unknown gesture " + gesture.kind);
      return;
    }
    for (const auto& property : gesture.properties) {
      auto number = attributeAs<double>(property.value);
      // minimumPressDuration and numberOfTapsRequired take numbers; any other name or a non-number
      // is reported.
      if (property.name == "minimumPressDuration" && number) {
        static_cast<LongPressGestureRecognizer&>(*recognizer).setMinimumPressDuration(*number);
      } else if (property.name == "numberOfTapsRequired" && number) {
        static_cast<TapGestureRecognizer&>(*recognizer).setNumberOfTapsRequired(static_cast<int>(*number));
      } else {
        problems_.add("gesture " + gesture.selector + " has no property " + property.name);
      }
    }
    // The gesture's target follows the rule of a non-owner action: the controller in a scene, the
    // cell in a prototype.
    Object* target = actionTarget(false);
    const auto* method =
        target != nullptr ? ClassRegistry::shared().action(target->className(), gesture.selector) : nullptr;
    if (method == nullptr) {
      problems_.add((target != nullptr ? target->className() : std::string("nothing")) + " has no action " +
                    gesture.selector);
    } else {
      auto targetPointer = target->shared_from_this();
      std::weak_ptr<Object> weakTarget = targetPointer;
      recognizer->addTarget(targetPointer, gesture.selector, [weakTarget, method = *method](Object* sender) {
        if (auto alive = weakTarget.lock()) method(*alive, sender);
      });
    }
    // The recognizer is added even when its action was not found.
    view.addGestureRecognizer(std::move(recognizer));
  }

  std::shared_ptr<Storyboard> storyboard_;
  // owner_, controller_ and problems_ are borrowed and must outlive the builder.
  Object& owner_;
  ViewController* controller_;
  Problems& problems_;
  std::map<std::string, std::shared_ptr<View>, std::less<>> views_;
  std::map<std::string, std::shared_ptr<LayoutConstraint>, std::less<>> constraints_;
  std::vector<Pending> pending_;
};

}  // namespace

std::string_view platformClassForKind(std::string_view kind) {
  // A linear search; an unknown kind gives the empty string.
  for (auto [name, className] : kKindClasses) {
    if (name == kind) return className;
  }
  return "";
}

std::string ViewDescription::className() const {
  // A custom class overrides the class of the kind.
  return customClass.empty() ? std::string(platformClassForKind(kind)) : customClass;
}

// Storyboard ---------------------------------------------------------------------------------------------

std::shared_ptr<Storyboard> Storyboard::fromJson(const std::string& name, const std::string& json) {
  Json document;
  // Syntax errors and errors in the shape of the scenes both become runtime_errors naming the
  // storyboard.
  try {
    document = Json::parse(json);
  } catch (const Json::exception& error) {
    throw std::runtime_error("storyboard " + name + " is not valid JSON: " + error.what());
  }
  // The storyboard is owned by a shared_ptr from the start, since building scenes calls
  // shared_from_this.
  std::shared_ptr<Storyboard> storyboard(new Storyboard());
  storyboard->name_ = name;
  // An absent initial scene reads as empty, which matches only a scene without id.
  storyboard->initialScene_ = text(document, "initialScene");
  try {
    for (const auto& scene : document.value("scenes", Json::array()))
      storyboard->scenes_.push_back(sceneFrom(scene));
  } catch (const Json::exception& error) {
    throw std::runtime_error("storyboard " + name + ": " + error.what());
  }
  return storyboard;
}

namespace {

// Storyboards as parsed, so that a screen made again (the plot table opened a second time) does not parse
// its storyboard again. A parsed storyboard holds its localized attributes in the device language, and
// stands for the file as it was: both are part of what it is kept under.
class ParsedStoryboards {
 public:
  // One cache for the process, made on first use.
  static ParsedStoryboards& shared() {
    static ParsedStoryboards parsed;
    return parsed;
  }

  // A kept storyboard is returned only while the file's write time and size equal those recorded;
  // a file whose state cannot be read gives nullptr.
  std::shared_ptr<Storyboard> find(const std::string& key, const std::filesystem::path& path) {
    const auto state = fileState(path);
    // The file is checked before the lock is taken, so the lock covers only the map.
    const std::lock_guard lock(mutex_);
    const auto found = entries_.find(key);
    if (!state || found == entries_.end() || found->second.state != *state) return nullptr;
    return found->second.storyboard;
  }

  void keep(const std::string& key, const std::filesystem::path& path,
            std::shared_ptr<Storyboard> storyboard) {
    const auto state = fileState(path);
    // A file whose state cannot be read is not kept, so the next load parses it again.
    if (!state) return;
    const std::lock_guard lock(mutex_);
    // A newer parse replaces the older entry under the same key.
    entries_.insert_or_assign(key, Entry{*state, std::move(storyboard)});
  }

 private:
  struct FileState {
    std::filesystem::file_time_type modified;
    std::uintmax_t size = 0;
    bool operator==(const FileState&) const = default;
  };
  struct Entry {
    FileState state;
    std::shared_ptr<Storyboard> storyboard;
  };

  static std::optional<FileState> fileState(const std::filesystem::path& path) {
    std::error_code error;
    // The error_code overloads give nullopt for a missing file instead of throwing.
    FileState state{std::filesystem::last_write_time(path, error), 0};
    if (error) return std::nullopt;
    state.size = std::filesystem::file_size(path, error);
    if (error) return std::nullopt;
    return state;
  }

  std::mutex mutex_;
  std::map<std::string, Entry> entries_;
};

}  // namespace

std::shared_ptr<Storyboard> Storyboard::load(const std::string& name,
                                             const std::filesystem::path& directory) {
  auto path = directory / (name + ".storyboard.json");
  // The key joins the path and the device language with a newline, so the same file read under
  // another language is parsed again.
  const std::string key = path.string() + '\n' + DeviceProfile::current().language;
  // A cache hit hands every caller the same Storyboard object.
  if (auto parsed = ParsedStoryboards::shared().find(key, path)) return parsed;
  std::ifstream file(path);
  if (!file) throw std::runtime_error("no storyboard " + name + " at " + path.string());
  std::stringstream contents;
  contents << file.rdbuf();
  // Parse errors propagate and nothing is kept.
  auto storyboard = fromJson(name, contents.str());
  ParsedStoryboards::shared().keep(key, path, storyboard);
  return storyboard;
}

std::shared_ptr<Storyboard> Storyboard::load(const std::string& name) {
  // Finds the file among the resources, then loads it through its directory so that the cache
  // applies.
  auto path = resourcePath(name, "storyboard.json");
  if (!path) throw std::runtime_error("no storyboard " + name + " among the resources");
  return load(name, path->parent_path());
}

const SceneDescription* Storyboard::sceneWithId(std::string_view id) const {
  for (const auto& scene : scenes_) {
    // The first scene with that id wins.
    if (scene.id == id) return &scene;
  }
  return nullptr;
}

const SceneDescription* Storyboard::sceneWithIdentifier(std::string_view storyboardIdentifier) const {
  for (const auto& scene : scenes_) {
    // An empty storyboard identifier never matches, not even an empty request.
    if (!scene.storyboardIdentifier.empty() && scene.storyboardIdentifier == storyboardIdentifier)
      return &scene;
  }
  return nullptr;
}

// Creates the controller through the registry, ties it to this storyboard and scene, sets title
// and attributes, gives a navigation controller its root scene, and only then calls awakeFromNib;
// no views are built here.
std::shared_ptr<ViewController> Storyboard::instantiateScene(const SceneDescription& scene) {
  auto controller =
      std::dynamic_pointer_cast<ViewController>(ClassRegistry::shared().create(scene.className));
  if (!controller) {
    throw std::runtime_error("storyboard " + name_ + ", scene " + scene.id +
                             ": unknown view-controller class " + scene.className);
  }
  controller->attachToStoryboard(shared_from_this(), &scene);
  if (!scene.title.empty()) controller->setTitle(scene.title);
  Problems problems{"storyboard " + name_ + ", scene " + scene.id};
  for (const auto& attribute : scene.attributes) applyAttribute(*controller, attribute, problems);
  // Attribute problems throw before any root scene is built or the controller wakes.
  problems.raiseOrReport();
  if (!scene.rootScene.empty()) {
    auto* navigation = dynamic_cast<NavigationController*>(controller.get());
    const SceneDescription* root = sceneWithId(scene.rootScene);
    if (navigation == nullptr || root == nullptr) {
      throw std::runtime_error("storyboard " + name_ + ", scene " + scene.id + ": bad root scene " +
                               scene.rootScene);
    }
    // The root scene is instantiated recursively and set without animation.
    navigation->setViewControllers({instantiateScene(*root)}, false);
  }
  controller->awakeFromNib();
  return controller;
}

std::shared_ptr<ViewController> Storyboard::instantiateViewController(
    const std::string& storyboardIdentifier) {
  const SceneDescription* scene = sceneWithIdentifier(storyboardIdentifier);
  if (scene == nullptr) {
    throw std::runtime_error("Storyboard (" + name_ +
                             ") doesn't contain a view controller with identifier '" + storyboardIdentifier +
                             "'");
  }
  return instantiateScene(*scene);
}

std::shared_ptr<ViewController> Storyboard::instantiateInitialViewController() {
  const SceneDescription* scene = sceneWithId(initialScene_);
  if (scene == nullptr) throw std::runtime_error("storyboard " + name_ + " has no initial scene");
  return instantiateScene(*scene);
}

std::shared_ptr<View> Storyboard::loadSceneView(ViewController& owner, const SceneDescription& scene) {
  // A scene without view gives nullptr.
  if (!scene.view) return nullptr;
  Problems problems{"storyboard " + name_ + ", scene " + scene.id};
  SceneBuilder builder(shared_from_this(), owner, &owner, problems);
  auto root = builder.build(*scene.view);
  builder.connect(scene.outlets, scene.outletCollections, scene.actions, scene.segues);
  // Problems throw before any child is embedded.
  problems.raiseOrReport();
  // Embedding comes after the connections, so prepare for an embed sees the outlets set.
  embedChildren(owner, scene, *root);
  return root;
}

void Storyboard::embedChildren(ViewController& owner, const SceneDescription& scene, View& root) {
  for (const auto& segue : scene.segues) {
    if (segue.kind != kEmbedSegue) continue;
    View* container = nullptr;
    // The first view met in the tree with the trigger's id is the container.
    root.forEachInTree([&](View& view) {
      if (container == nullptr && view.storyboardId() == segue.trigger) container = &view;
    });
    const SceneDescription* childScene = sceneWithId(segue.destination);
    if (container == nullptr || childScene == nullptr) {
      throw std::runtime_error("storyboard " + name_ + ", scene " + scene.id + ": embed segue " +
                               segue.identifier + " has no container view or no destination");
    }
    auto child = instantiateScene(*childScene);
    StoryboardSegue embedding(segue.identifier, owner, child);
    // prepare runs with no sender before the child is added and its view placed.
    owner.prepare(embedding, nullptr);
    owner.addChild(child);
    auto childView = child->viewPointer();
    childView->setFrame(container->bounds());
    // The child's view fills the container and resizes with it.
    childView->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
    container->addSubview(childView);
  }
}

void Storyboard::performSegue(ViewController& source, const std::string& identifier, Object* sender,
                              std::function<void()> shown) {
  const SceneDescription* scene = source.scene();
  const SegueDescription* segue = nullptr;
  if (scene != nullptr) {
    for (const auto& s : scene->segues) {
      // The loop does not stop at a match, so with repeated identifiers the last segue wins.
      if (s.identifier == identifier) segue = &s;
    }
  }
  // Unknown and embed segues throw logic_error.
  if (segue == nullptr || segue->kind == kEmbedSegue) {
    throw std::logic_error("Receiver (" + source.className() + ") has no segue with identifier '" +
                           identifier + "'");
  }
  const SceneDescription* destinationScene = sceneWithId(segue->destination);
  if (destinationScene == nullptr) {
    throw std::runtime_error("segue " + identifier + " leads to the missing scene " + segue->destination);
  }
  auto destination = instantiateScene(*destinationScene);
  // The presentation style is set only when its name is recognised.
  if (auto style = modalPresentationStyleNamed(segue->presentation))
    destination->setModalPresentationStyle(*style);
  StoryboardSegue storyboardSegue(identifier, source, destination);
  // prepare runs after the destination exists and before it is shown.
  source.prepare(storyboardSegue, sender);
  if (segue->kind == "show") {
    // show pushes onto the source's navigation controller when there is one and presents
    // otherwise.
    if (NavigationController* navigation = source.navigationController()) {
      navigation->pushViewController(destination, segue->animated, std::move(shown));
    } else {
      source.present(destination, segue->animated, std::move(shown));
    }
  } else if (segue->kind == "presentModally") {
    source.present(destination, segue->animated, std::move(shown));
  } else {
    // An unknown kind throws only after the destination was made and prepare ran.
    throw std::runtime_error("segue " + identifier + " has the unknown kind " + segue->kind);
  }
}

// Checks every scene without showing anything: each gets its own Problems that appends to the
// returned list in validating mode, and its controller is created but not woken, its view tree
// built and connected but not embedded, then dropped.
std::vector<std::string> Storyboard::validate() {
  std::vector<std::string> problems;
  std::set<std::string, std::less<>> identifiers;
  // A missing initial scene is reported only when one is named.
  if (sceneWithId(initialScene_) == nullptr && !initialScene_.empty()) {
    problems.push_back("storyboard " + name_ + ": the initial scene " + initialScene_ + " is missing");
  }
  for (const auto& scene : scenes_) {
    Problems found{"storyboard " + name_ + ", scene " + scene.id, &problems, true};
    // The first scene keeps an identifier; each later use is reported.
    if (!scene.storyboardIdentifier.empty() && !identifiers.insert(scene.storyboardIdentifier).second) {
      found.add("the storyboard identifier " + scene.storyboardIdentifier + " is used twice");
    }
    for (const auto& segue : scene.segues) {
      if (sceneWithId(segue.destination) == nullptr)
        found.add("segue " + segue.identifier + " leads to the missing scene " + segue.destination);
      // The kinds accepted here are the ones performSegue and embedChildren handle.
      if (segue.kind != "show" && segue.kind != "presentModally" && segue.kind != kEmbedSegue)
        found.add("segue " + segue.identifier + " has the unknown kind " + segue.kind);
    }
    if (!scene.rootScene.empty() && sceneWithId(scene.rootScene) == nullptr)
      found.add("the root scene " + scene.rootScene + " is missing");
    auto controller =
        std::dynamic_pointer_cast<ViewController>(ClassRegistry::shared().create(scene.className));
    if (!controller) {
      found.add("unknown view-controller class " + scene.className);
      // Without a controller nothing else of the scene can be checked, so its problems are flushed
      // and the next scene follows.
      found.raiseOrReport();
      continue;
    }
    for (const auto& attribute : scene.attributes) applyAttribute(*controller, attribute, found);
    if (scene.view) {
      SceneBuilder builder(shared_from_this(), *controller, controller.get(), found);
      builder.build(*scene.view);
      builder.connect(scene.outlets, scene.outletCollections, scene.actions, scene.segues);
    } else if (!scene.outlets.empty() || !scene.actions.empty()) {
      // Outlets or actions need a view to connect to.
      found.add("outlets or actions without a view");
    }
    // Appends this scene's problems to the list; with a sink nothing is thrown.
    found.raiseOrReport();
  }
  return problems;
}

}  // namespace platform::ui
