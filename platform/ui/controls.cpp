/*
 * Parses and names control events, states and alignments, and implements the attribute handling
 * and descriptions of text-styled views, controls and buttons. A button keeps titles, attributed
 * titles, title colours and images in maps keyed by a state bitmask. Its getters resolve a state
 * through lookup's fallback chain. Each setter that can change the visible title calls
 * refreshTitleLabel, which pushes the resolved text and colour for the current state into the
 * title label. setAttribute passes down from Button to Control to View, and each level returns
 * true when it used the attribute.
 */
#include <array>
#include <utility>

#include "platform/ui/button.h"
#include "platform/ui/control.h"
#include "platform/ui/label.h"

namespace platform::ui {
namespace {

// One table serves both directions: controlEventNamed searches it by name and controlEventName
// searches it by value.
constexpr std::array<std::pair<std::string_view, ControlEvent>, 10> kEventNames{{
    {"touchDown", ControlEvent::touchDown},
    {"touchUpInside", ControlEvent::touchUpInside},
    {"touchUpOutside", ControlEvent::touchUpOutside},
    {"touchCancel", ControlEvent::touchCancel},
    {"valueChanged", ControlEvent::valueChanged},
    {"primaryActionTriggered", ControlEvent::primaryActionTriggered},
    {"editingDidBegin", ControlEvent::editingDidBegin},
    {"editingChanged", ControlEvent::editingChanged},
    {"editingDidEnd", ControlEvent::editingDidEnd},
    {"editingDidEndOnExit", ControlEvent::editingDidEndOnExit},
}};

// Splits "title.selected" into ("title", selected state); a name without a state is the normal state.
std::optional<std::pair<std::string_view, std::uint32_t>> splitStateName(std::string_view name) {
  // The text is split at the first dot, so "title.selected" gives ("title", 4). An unknown suffix
  // such as "title.pressed", or a second dot, gives nothing. Button::setAttribute then passes the
  // whole name to Control.
  auto dot = name.find('.');
  if (dot == std::string_view::npos) return std::pair{name, std::uint32_t{kControlStateNormal}};
  auto state = controlStateNamed(name.substr(dot + 1));
  if (!state) return std::nullopt;
  return std::pair{name.substr(0, dot), std::uint32_t{*state}};
}

}  // namespace

std::optional<ControlEvent> controlEventNamed(std::string_view name) {
  for (auto [key, event] : kEventNames) {
    if (key == name) return event;
  }
  return std::nullopt;
}

std::string_view controlEventName(ControlEvent event) {
  for (auto [key, value] : kEventNames) {
    if (value == event) return key;
  }
  // An empty name is returned for a value that is not in the table.
  return "";
}

std::optional<ControlState> controlStateNamed(std::string_view name) {
  // Only single flags have names, so a combined state cannot be written as a suffix.
  if (name == "normal") return kControlStateNormal;
  if (name == "highlighted") return kControlStateHighlighted;
  if (name == "disabled") return kControlStateDisabled;
  if (name == "selected") return kControlStateSelected;
  return std::nullopt;
}

std::optional<TextAlignment> textAlignmentNamed(std::string_view name) {
  if (name == "natural") return TextAlignment::natural;
  if (name == "left") return TextAlignment::left;
  if (name == "center") return TextAlignment::center;
  if (name == "right") return TextAlignment::right;
  if (name == "justified") return TextAlignment::justified;
  return std::nullopt;
}

namespace {
// natural leaves the switch and shares the final return with any value outside the enumeration.
std::string_view alignmentName(TextAlignment alignment) {
  switch (alignment) {
    case TextAlignment::left:
      return "left";
    case TextAlignment::center:
      return "center";
    case TextAlignment::right:
      return "right";
    case TextAlignment::justified:
      return "justified";
    case TextAlignment::natural:
      break;
  }
  return "natural";
}
}  // namespace

bool TextStyled::setTextStyleAttribute(std::string_view name, const AttributeValue& value) {
  if (name == "font") {
    // The comma expression calls the setter and then returns true. A value of the wrong type, or
    // an unknown alignment name, returns false and leaves the property unchanged.
    if (auto font = attributeAs<Font>(value)) return setFont(*font), true;
  } else if (name == "textColor") {
    if (auto color = attributeAs<Color>(value)) return setTextColor(*color), true;
  } else if (name == "textAlignment") {
    if (auto text = attributeAs<std::string>(value)) {
      if (auto alignment = textAlignmentNamed(*text)) return setTextAlignment(*alignment), true;
    }
  }
  return false;
}

void TextStyled::describeTextStyle(std::vector<ViewProperty>& out) const {
  out.emplace_back("font", font_);
  out.emplace_back("textColor", textColor_);
  // The alignment is written as its name, so textAlignmentNamed reads it back.
  out.emplace_back("textAlignment", std::string(alignmentName(alignment_)));
}

// Control

bool Control::addTarget(const std::shared_ptr<Object>& target, std::string selector, ControlEvent event,
                        TargetActions::Action action) {
  // The event is cast to the int that TargetActions uses as its key.
  return actions_.add(target, std::move(selector), static_cast<int>(event), std::move(action));
}

void Control::removeTarget(const Object* target, const std::string& selector, ControlEvent event) {
  actions_.remove(target, selector, static_cast<int>(event));
}

void Control::sendActions(ControlEvent event) {
  // The control passes itself as the sender.
  actions_.send(static_cast<int>(event), this);
}

std::uint32_t Control::state() const {
  // Normal is 0 and each flag is ORed in. A control that is disabled and selected gives 2 | 4 = 6.
  // Disabled comes from enabled_ being false.
  std::uint32_t state = kControlStateNormal;
  if (highlighted_) state |= kControlStateHighlighted;
  if (!enabled_) state |= kControlStateDisabled;
  if (selected_) state |= kControlStateSelected;
  return state;
}

bool Control::simulateTap() {
  // No event is sent when the control is disabled or does not take user interaction.
  if (!enabled_ || !isUserInteractionEnabled()) return false;
  // The shared reference keeps the control alive while the actions run, even if an action drops
  // its last other owner. shared_from_this requires the control to be owned by a shared_ptr
  // already.
  auto keepAlive = shared_from_this();
  // Highlight is on while touchDown is sent and off before touchUpInside. Overrides such as
  // Button's can restyle at each step.
  setHighlighted(true);
  sendActions(ControlEvent::touchDown);
  setHighlighted(false);
  sendActions(ControlEvent::touchUpInside);
  // Sent after touchUpInside on every tap that gets this far.
  sendActions(ControlEvent::primaryActionTriggered);
  return true;
}

bool Control::setAttribute(std::string_view name, const AttributeValue& value) {
  if (name == "enabled") {
    // A value of the wrong type is passed on to View::setAttribute rather than rejected here.
    if (auto flag = attributeAs<bool>(value)) return setEnabled(*flag), true;
  } else if (name == "selected") {
    if (auto flag = attributeAs<bool>(value)) return setSelected(*flag), true;
  } else if (name == "contentVerticalAlignment") {
    auto text = attributeAs<std::string>(value);
    // An alignment name that is not known is also passed on to View.
    if (auto alignment = text ? contentVerticalAlignmentNamed(*text) : std::nullopt)
      return setContentVerticalAlignment(*alignment), true;
  }
  return View::setAttribute(name, value);
}

namespace {
// Shared by contentVerticalAlignmentNamed for parsing and by describeContent for writing.
constexpr std::pair<ContentVerticalAlignment, std::string_view> kVerticalAlignmentNames[] = {
    {ContentVerticalAlignment::center, "center"},
    {ContentVerticalAlignment::top, "top"},
    {ContentVerticalAlignment::bottom, "bottom"},
    {ContentVerticalAlignment::fill, "fill"},
};
}  // namespace

std::optional<ContentVerticalAlignment> contentVerticalAlignmentNamed(std::string_view name) {
  for (const auto& [alignment, alignmentName] : kVerticalAlignmentNames) {
    if (alignmentName == name) return alignment;
  }
  return std::nullopt;
}

void Control::describeContent(std::vector<ViewProperty>& out) const {
  // The three flags are always written. The alignment is written only when it is not center, the
  // default.
  out.emplace_back("enabled", enabled_);
  out.emplace_back("selected", selected_);
  out.emplace_back("highlighted", highlighted_);
  if (verticalAlignment_ != ContentVerticalAlignment::center) {
    for (const auto& [alignment, name] : kVerticalAlignmentNames) {
      if (alignment == verticalAlignment_) out.emplace_back("contentVerticalAlignment", std::string(name));
    }
  }
}

// Button

Button::Button(Rect frame, Type type) : Control(frame), type_(type), titleLabel_(std::make_shared<Label>()) {
  // System buttons get a 15-point font and other types 18; the title is centred.
  titleLabel_->setFont(Font::system(type == Type::system ? 15 : 18));
  titleLabel_->setTextAlignment(TextAlignment::center);
}

template <class T>
std::optional<T> Button::lookup(const std::map<std::uint32_t, T>& values, std::uint32_t state) {
  // An exact match for the state comes first. After it, disabled is tried before selected and
  // highlighted. For state 6 (disabled | selected), with entries only for selected and normal, the
  // selected value is returned.
  if (auto it = values.find(state); it != values.end()) return it->second;
  // Combined states fall back to their single flags (selected before highlighted), then to normal.
  for (std::uint32_t flag : {kControlStateDisabled, kControlStateSelected, kControlStateHighlighted}) {
    if ((state & flag) != 0) {
      if (auto it = values.find(flag); it != values.end()) return it->second;
    }
  }
  // The result is empty only when nothing matches and no normal entry exists.
  if (auto it = values.find(kControlStateNormal); it != values.end()) return it->second;
  return std::nullopt;
}

template <class T>
static void store(std::map<std::uint32_t, T>& values, std::optional<T> value, std::uint32_t state) {
  // An empty value erases the entry, so that state falls back again through lookup.
  if (value) {
    values[state] = std::move(*value);
  } else {
    values.erase(state);
  }
}

void Button::setTitle(std::optional<std::string> title, std::uint32_t state) {
  // The store comes first so that the refresh resolves the new value.
  store(titles_, std::move(title), state);
  refreshTitleLabel();
}
std::optional<std::string> Button::title(std::uint32_t state) const {
  return lookup(titles_, state);
}

void Button::setAttributedTitle(std::optional<AttributedText> title, std::uint32_t state) {
  store(attributedTitles_, std::move(title), state);
  refreshTitleLabel();
}
std::optional<AttributedText> Button::attributedTitle(std::uint32_t state) const {
  return lookup(attributedTitles_, state);
}

void Button::setTitleColor(std::optional<Color> color, std::uint32_t state) {
  const auto it = titleColors_.find(state);
  // Nothing is stored or refreshed when the colour equals the stored one, or when an empty colour
  // clears a state that has no entry.
  const bool unchanged = it == titleColors_.end() ? !color : color == it->second;
  if (unchanged) return;
  store(titleColors_, color, state);
  refreshTitleLabel();
}
std::optional<Color> Button::titleColor(std::uint32_t state) const {
  return lookup(titleColors_, state);
}

void Button::setImage(std::optional<std::string> imageName, std::uint32_t state) {
  // Images do not refresh the label; currentImage and describeContent read them when needed.
  store(images_, std::move(imageName), state);
}
std::optional<std::string> Button::image(std::uint32_t state) const {
  return lookup(images_, state);
}

void Button::setBackgroundImage(std::optional<std::string> imageName, std::uint32_t state) {
  store(backgroundImages_, std::move(imageName), state);
}
std::optional<std::string> Button::backgroundImage(std::uint32_t state) const {
  return lookup(backgroundImages_, state);
}

std::string Button::currentTitle() const {
  // An attributed title wins over a plain one, as on the platform.
  if (auto attributed = attributedTitle(state())) return attributed->text;
  // Gives an empty string when neither the state nor any fallback has a title.
  return title(state()).value_or("");
}

Color Button::currentTitleColor() const {
  // An attributed title without a foreground colour falls through to the per-state title colour.
  if (auto attributed = attributedTitle(state()); attributed && attributed->foregroundColor) {
    return *attributed->foregroundColor;
  }
  if (auto color = titleColor(state())) return *color;
  // Default by type: system buttons use the tint while enabled and gray while disabled; other
  // buttons use white.
  if (type_ == Type::system) return isEnabled() ? tintColor() : Color::gray();
  return Color::white();
}

std::optional<std::string> Button::currentImage() const {
  return image(state());
}

void Button::refreshTitleLabel() {
  // Both titles are resolved for the current state(), and an attributed one replaces the plain
  // text.
  if (auto attributed = attributedTitle(state())) {
    titleLabel_->setAttributedText(*attributed);
  } else {
    titleLabel_->setText(title(state()).value_or(""));
  }
  titleLabel_->setTextColor(currentTitleColor());
}

void Button::setEnabled(bool enabled) {
  // Enabling changes the disabled bit of state(), so a different title or colour can resolve.
  Control::setEnabled(enabled);
  refreshTitleLabel();
}

void Button::setSelected(bool selected) {
  Control::setSelected(selected);
  refreshTitleLabel();
}

// A touch highlights a button and lets it go: a button that keeps one look for both is left as it is.
void Button::setHighlighted(bool highlighted) {
  // Computed before the base call, because afterwards isHighlighted already returns the new value.
  const bool changed = highlighted != isHighlighted();
  Control::setHighlighted(highlighted);
  // simulateTap toggles highlight twice per tap. The label is refreshed only when some title,
  // attributed title or title colour has a key holding the highlighted bit.
  if (changed && hasTitleLookFor(kControlStateHighlighted)) refreshTitleLabel();
}

bool Button::hasTitleLookFor(std::uint32_t flag) const {
  // Any key containing the flag counts, including combined states such as highlighted | selected
  // (5). Images are not checked.
  const auto holdsFlag = [flag](const auto& entry) { return (entry.first & flag) != 0; };
  return std::any_of(titles_.begin(), titles_.end(), holdsFlag) ||
         std::any_of(attributedTitles_.begin(), attributedTitles_.end(), holdsFlag) ||
         std::any_of(titleColors_.begin(), titleColors_.end(), holdsFlag);
}

bool Button::setAttribute(std::string_view name, const AttributeValue& value) {
  if (name == "font") {
    // The font goes to the title label, not to a per-state map.
    if (auto font = attributeAs<Font>(value)) return titleLabel_->setFont(*font), true;
  }
  // A name without a dot reads as the normal state. If it is not one of the four properties, for
  // example "enabled", it falls through to Control.
  if (auto split = splitStateName(name)) {
    auto [property, state] = *split;
    if (property == "title") {
      // Storyboard values set only the state named in the suffix. A value of the wrong type falls
      // through to Control, then View.
      if (auto text = attributeAs<std::string>(value)) return setTitle(*text, state), true;
    } else if (property == "titleColor") {
      if (auto color = attributeAs<Color>(value)) return setTitleColor(*color, state), true;
    } else if (property == "image") {
      if (auto text = attributeAs<std::string>(value)) return setImage(*text, state), true;
    } else if (property == "backgroundImage") {
      if (auto text = attributeAs<std::string>(value)) return setBackgroundImage(*text, state), true;
    }
  }
  return Control::setAttribute(name, value);
}

void Button::describeContent(std::vector<ViewProperty>& out) const {
  // Control's flags come first, then values resolved for the current state. Title, colour, font
  // and insets are always written; the others only when present or not the default.
  Control::describeContent(out);
  out.emplace_back("title", currentTitle());
  out.emplace_back("titleColor", currentTitleColor());
  out.emplace_back("font", titleLabel_->font());
  // A title of more lines, or one that shrinks to fit, as its label says.
  if (titleLabel_->numberOfLines() != 1) {
    out.emplace_back("numberOfLines", static_cast<double>(titleLabel_->numberOfLines()));
  }
  if (titleLabel_->adjustsFontSizeToFitWidth()) {
    out.emplace_back("adjustsFontSizeToFitWidth", true);
    out.emplace_back("minimumScaleFactor", titleLabel_->minimumScaleFactor());
  }
  if (auto attributed = attributedTitle(state())) {
    // The underline comes only from an attributed title.
    out.emplace_back("underlineStyle", static_cast<double>(attributed->underlineStyle));
  }
  if (auto name = currentImage()) out.emplace_back("image", *name);
  if (auto name = backgroundImage(state())) out.emplace_back("backgroundImage", *name);
  // Left, top, right and bottom are passed as Rect's four constructor arguments, in that order.
  out.emplace_back("contentEdgeInsets", Rect(contentEdgeInsets_.left, contentEdgeInsets_.top,
                                             contentEdgeInsets_.right, contentEdgeInsets_.bottom));
}

}  // namespace platform::ui
