#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/font.h"
#include "platform/ui/geometry.h"
#include "platform/ui/object.h"

namespace platform::ui {

class GestureRecognizer;
class LayoutConstraint;
class ViewController;

// How a view follows its superview's size change; flexible parts share the change in proportion to their
// current lengths.
enum AutoresizingMask : std::uint32_t {
  kAutoresizingNone = 0,
  kFlexibleLeftMargin = 1 << 0,
  kFlexibleWidth = 1 << 1,
  kFlexibleRightMargin = 1 << 2,
  kFlexibleTopMargin = 1 << 3,
  kFlexibleHeight = 1 << 4,
  kFlexibleBottomMargin = 1 << 5,
};

// An extra drawn rectangle of a view's layer (an underline, a separator), in the view's coordinates.
struct Sublayer {
  Rect frame;
  Color backgroundColor = Color::clear();
};

// What the view's layer draws around and beside the view's content.
struct Layer {
  double borderWidth = 0;
  Color borderColor = Color::black();
  double cornerRadius = 0;
  bool masksToBounds = false;
  double shadowOpacity = 0;
  std::vector<Sublayer> sublayers;
};

// One named value a renderer draws, in a fixed order per kind of view.
using ViewProperty = std::pair<std::string, AttributeValue>;

// A rectangle of the headless screen. A view owns its subviews; its superview is a non-owning link that
// the superview clears when it lets go. Every view has a process-unique id ("v12") and, when loaded from a
// storyboard, the storyboard's id of it as well.
class View : public Object {
 public:
  explicit View(Rect frame = {});
  ~View() override;

  std::string_view platformClassName() const override { return "View"; }
  // The kind a renderer draws ("view", "label", "button", ...).
  virtual std::string_view kind() const { return "view"; }

  const std::string& id() const { return id_; }
  const std::string& storyboardId() const { return storyboardId_; }
  void setStoryboardId(std::string id) { storyboardId_ = std::move(id); }

  // Geometry. Changing the size resizes subviews by their autoresizing masks and asks for layout.
  Rect frame() const { return frame_; }
  virtual void setFrame(Rect frame);
  Rect bounds() const { return Rect(boundsOrigin_, frame_.size); }
  Point center() const { return {frame_.midX(), frame_.midY()}; }
  void setCenter(Point center);
  std::uint32_t autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(std::uint32_t mask) { autoresizingMask_ = mask; }
  bool autoresizesSubviews() const { return autoresizesSubviews_; }
  void setAutoresizesSubviews(bool value) { autoresizesSubviews_ = value; }
  // A uniform scale the view is drawn at, about its top-left corner (what a zooming scroll view sets on
  // its zoomed view). Frame and bounds stay in unscaled points; touches and conversions to the root take
  // the scale into account. A scale that is not above 0 is ignored.
  double scale() const { return scale_; }
  void setScale(double scale) {
    if (scale > 0) scale_ = scale;
  }
  // Converts a point in this view to the coordinates of the root of its tree (the window).
  Point convertToRoot(Point point) const;
  // Converts a point of the root's coordinates into this view's.
  Point convertFromRoot(Point point) const;
  // Converts a point in this view to the coordinates of another view of the same tree.
  Point convert(Point point, const View& to) const { return to.convertFromRoot(convertToRoot(point)); }
  // A short animation: the changes show their end state at once (what the page draws); the completion
  // runs when the animation's time has passed on the main queue's clock.
  static void animate(double duration, const std::function<void()>& changes,
                      std::function<void()> completion = {});
  // The view's frame as drawn in the root's coordinates (sizes shrink or grow with the scales on the way).
  Rect frameInRoot() const;

  // Tree.
  View* superview() const { return superview_; }
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  void addSubview(std::shared_ptr<View> view);
  void insertSubview(std::shared_ptr<View> view, std::size_t index);
  void removeFromSuperview();
  // Lets go of every subview at once, as removeFromSuperview would one by one (in a time linear in their
  // number).
  void removeAllSubviews();
  void bringSubviewToFront(const View& view);
  bool isDescendantOf(const View& ancestor) const;
  View& root();
  // This view when its tag matches, else the first match depth-first among its descendants.
  View* viewWithTag(int tag);
  // Visits this view and all descendants depth-first, in drawing order.
  void forEachInTree(const std::function<void(View&)>& visit);
  // The deepest visible, interactive view under a point in this view's coordinates.
  View* hitTest(Point point);

  // Appearance.
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden) { hidden_ = hidden; }
  double alpha() const { return alpha_; }
  void setAlpha(double alpha) { alpha_ = alpha; }
  // Shown on screen: in a tree, itself and every ancestor not hidden and not fully transparent.
  bool isVisibleInTree() const;
  std::optional<Color> backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(std::optional<Color> color) { backgroundColor_ = color; }
  // The nearest tint set on this view or an ancestor, else the platform's blue.
  Color tintColor() const;
  void setTintColor(std::optional<Color> color) { tintColor_ = color; }
  Layer& layer() { return layer_; }
  const Layer& layer() const { return layer_; }
  bool clipsToBounds() const { return layer_.masksToBounds; }
  void setClipsToBounds(bool clips) { layer_.masksToBounds = clips; }
  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }
  const std::string& accessibilityIdentifier() const { return accessibilityIdentifier_; }
  void setAccessibilityIdentifier(std::string identifier) {
    accessibilityIdentifier_ = std::move(identifier);
  }
  bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
  void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
  bool isExclusiveTouch() const { return exclusiveTouch_; }
  void setExclusiveTouch(bool exclusive) { exclusiveTouch_ = exclusive; }

  // Gestures.
  void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
  void removeGestureRecognizer(const GestureRecognizer& recognizer);
  const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const {
    return gestureRecognizers_;
  }

  // Constraints that hold this view's width or height (the storyboard's). A changed constant takes effect
  // when updateConstraintsIfNeeded() runs on the view or on one of its superviews.
  void addConstraint(std::shared_ptr<LayoutConstraint> constraint);
  const std::vector<std::shared_ptr<LayoutConstraint>>& constraints() const { return constraints_; }
  void updateConstraintsIfNeeded();

  // Layout: a pass runs layoutSubviews (framed by the owning controller's will/did-layout callbacks) on
  // every view that asked for it. Passes run when a screen appears and on the main-queue turn after a
  // request.
  void setNeedsLayout();
  bool needsLayout() const { return needsLayout_; }
  void layoutIfNeeded();
  virtual void layoutSubviews() {}
  // Called after a subview has been added or inserted.
  virtual void didAddSubview(View& subview) {}

  // Responders. A touch that no control or recogniser takes travels up to the owning view controller:
  // it begins, then ends when the finger lifts, or is cancelled when a gesture recogniser takes it.
  virtual bool isFirstResponder() const { return false; }
  virtual bool resignFirstResponder() { return true; }
  // Resigns the first responder found in this tree; false when it refused (and `force` was not set).
  bool endEditing(bool force);
  virtual void touchesBegan();
  virtual void touchesEnded();
  virtual void touchesCancelled();

  // Storyboard hooks: didInitFromStoryboard runs at the end of loading this view (frame, properties and
  // subviews in place), awakeFromNib once the whole scene is connected.
  virtual void didInitFromStoryboard() {}
  virtual void awakeFromNib() {}
  bool setAttribute(std::string_view name, const AttributeValue& value) override;
  // A storyboard connection from this view to the scene's owner ("delegate", "dataSource"); false when
  // this view has no such connection or the owner does not adopt the protocol.
  virtual bool connectToOwner(std::string_view name, Object& owner) { return false; }

  // What a renderer draws: the common properties, then the kind's own (text, font, image, state).
  std::vector<ViewProperty> properties() const;
  virtual void describeContent(std::vector<ViewProperty>& out) const {}
  // The text this view shows, for readers of the screen ("" when it shows none).
  virtual std::string displayedText() const { return ""; }

  // The view controller whose root view this is (non-owning; set by the controller).
  ViewController* owningViewController() const { return owningViewController_; }
  void setOwningViewController(ViewController* controller) { owningViewController_ = controller; }
  // The nearest controller owning this view or an ancestor.
  ViewController* enclosingViewController() const;

 protected:
  void setBoundsOrigin(Point origin);
  Point boundsOrigin() const { return boundsOrigin_; }
  // Called for a size change of this view: resizes subviews by their masks.
  void resizeSubviews(Size oldSize);

 private:
  void attach(std::shared_ptr<View> view, std::size_t index);
  void applyAutoresizing(Size oldSuperSize, Size newSuperSize);

  std::string id_;
  std::string storyboardId_;
  Rect frame_;
  Point boundsOrigin_;
  double scale_ = 1;
  std::uint32_t autoresizingMask_ = kAutoresizingNone;
  bool autoresizesSubviews_ = true;
  View* superview_ = nullptr;
  std::vector<std::shared_ptr<View>> subviews_;
  bool hidden_ = false;
  double alpha_ = 1;
  std::optional<Color> backgroundColor_;
  std::optional<Color> tintColor_;
  Layer layer_;
  int tag_ = 0;
  std::string accessibilityIdentifier_;
  bool userInteractionEnabled_ = true;
  bool exclusiveTouch_ = false;
  bool needsLayout_ = true;
  std::vector<std::shared_ptr<GestureRecognizer>> gestureRecognizers_;
  std::vector<std::shared_ptr<LayoutConstraint>> constraints_;
  ViewController* owningViewController_ = nullptr;
};

// For View::connectToOwner: hands `set` the owner as the protocol when it adopts it (else nullptr) and
// answers whether it does.
template <class Protocol, class Setter>
bool connectIfAdopted(Object& owner, Setter set) {
  auto* adopted = dynamic_cast<Protocol*>(&owner);
  set(adopted);
  return adopted != nullptr;
}

// Creates a view of type T in a shared pointer, as every view must live.
template <class T, class... Args>
std::shared_ptr<T> make(Args&&... args) {
  return std::make_shared<T>(std::forward<Args>(args)...);
}

}  // namespace platform::ui
