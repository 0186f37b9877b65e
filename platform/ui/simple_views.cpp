/*
 * Implements four simple views. The switch and the date picker change their value through user
 * calls that check enablement and then send valueChanged, the image view holds an image name and a
 * content mode, and the stack view sets the frames of its visible arranged subviews in
 * layoutSubviews. Each setAttribute maps storyboard names and string values onto setters and
 * leaves any other name or value to its base class.
 */
#include <algorithm>

#include "platform/ui/date_picker.h"
#include "platform/ui/image_view.h"
#include "platform/ui/stack_view.h"
#include "platform/ui/switch.h"

namespace platform::ui {

// Switch

bool Switch::toggleByUser() {
  // A disabled or non-interactive switch neither flips nor sends actions, and the caller learns so
  // from false.
  if (!isEnabled() || !isUserInteractionEnabled()) return false;
  on_ = !on_;
  sendActions(ControlEvent::valueChanged);
  return true;
}

bool Switch::setAttribute(std::string_view name, const AttributeValue& value) {
  if (name == "on") {
    // The comma calls the setter and then returns true; a value of another type falls through to
    // the base class.
    if (auto flag = attributeAs<bool>(value)) return setOn(*flag), true;
  } else if (name == "onTintColor") {
    if (auto color = attributeAs<Color>(value)) return setOnTintColor(*color), true;
  }
  return Control::setAttribute(name, value);
}

void Switch::describeContent(std::vector<ViewProperty>& out) const {
  Control::describeContent(out);
  out.emplace_back("on", on_);
  if (onTintColor_) out.emplace_back("onTintColor", *onTintColor_);
}

// DatePicker

DatePicker::DatePicker(Rect frame) : Control(frame), date_(platform::Date::now()) {}

platform::Date DatePicker::clamped(platform::Date date) const {
  // The minimum is tested first. With bounds 100 and 200, a date of 50 becomes 100, 250 becomes
  // 200 and 150 stays.
  if (minimum_ && date < *minimum_) return *minimum_;
  if (maximum_ && date > *maximum_) return *maximum_;
  return date;
}

void DatePicker::setDate(platform::Date date, bool animated) {
  date_ = clamped(date);
}

void DatePicker::setMinimumDate(std::optional<platform::Date> date) {
  // Changing a bound at once moves the current date inside it; clearing a bound leaves the date
  // where it is.
  minimum_ = date;
  date_ = clamped(date_);
}

void DatePicker::setMaximumDate(std::optional<platform::Date> date) {
  maximum_ = date;
  date_ = clamped(date_);
}

bool DatePicker::pickByUser(platform::Date date) {
  if (!isEnabled() || !isUserInteractionEnabled()) return false;
  date_ = clamped(date);
  // Sent even when clamping leaves the date unchanged.
  sendActions(ControlEvent::valueChanged);
  return true;
}

bool DatePicker::setAttribute(std::string_view name, const AttributeValue& value) {
  if (name == "textColor") {
    if (auto color = attributeAs<Color>(value)) return setTextColor(*color), true;
  } else if (name == "datePickerMode") {
    auto text = attributeAs<std::string>(value);
    // attributeAs gives an optional, which compares false with a literal when empty, so a
    // non-string or unknown mode falls to the base class.
    if (text == "time") return setMode(Mode::time), true;
    if (text == "date") return setMode(Mode::date), true;
    if (text == "dateAndTime") return setMode(Mode::dateAndTime), true;
    if (text == "countDownTimer") return setMode(Mode::countDownTimer), true;
  }
  return Control::setAttribute(name, value);
}

void DatePicker::describeContent(std::vector<ViewProperty>& out) const {
  Control::describeContent(out);
  // The date is written as seconds since 1970 and the mode as its enum number.
  out.emplace_back("date", date_.secondsSince1970);
  out.emplace_back("mode", static_cast<double>(mode_));
  if (textColor_) out.emplace_back("textColor", *textColor_);
}

// ImageView

ImageView::ImageView(Rect frame) : View(frame) {
  setUserInteractionEnabled(false);
}

bool ImageView::setAttribute(std::string_view name, const AttributeValue& value) {
  if (name == "image") {
    if (auto text = attributeAs<std::string>(value)) return setImageName(*text), true;
  } else if (name == "contentMode") {
    auto text = attributeAs<std::string>(value);
    if (text == "scaleToFill") return setContentMode(ContentMode::scaleToFill), true;
    if (text == "scaleAspectFit") return setContentMode(ContentMode::scaleAspectFit), true;
    if (text == "scaleAspectFill") return setContentMode(ContentMode::scaleAspectFill), true;
    if (text == "center") return setContentMode(ContentMode::center), true;
  }
  return View::setAttribute(name, value);
}

void ImageView::describeContent(std::vector<ViewProperty>& out) const {
  if (imageName_) out.emplace_back("image", *imageName_);
  if (image_) out.emplace_back("imageURL", image_->address());
  out.emplace_back("contentMode", static_cast<double>(contentMode_));
}

// StackView

void StackView::addArrangedSubview(std::shared_ptr<View> view) {
  // A view already arranged is not listed twice, yet addSubview still runs for it.
  if (std::find(arranged_.begin(), arranged_.end(), view) == arranged_.end()) arranged_.push_back(view);
  addSubview(std::move(view));
}

void StackView::removeArrangedSubview(const View& view) {
  // The view stays a subview; the stack only stops giving it a frame.
  std::erase_if(arranged_, [&](const auto& v) { return v.get() == &view; });
  setNeedsLayout();
}

void StackView::layoutSubviews() {
  std::vector<View*> shown;
  for (auto& view : arranged_) {
    if (!view->isHidden()) shown.push_back(view.get());
  }
  if (shown.empty()) return;
  bool horizontal = axis_ == Axis::horizontal;
  Size size = bounds().size;
  double available = horizontal ? size.width : size.height;
  double cross = horizontal ? size.height : size.width;
  auto lengthOf = [&](const View* v) { return horizontal ? v->frame().width() : v->frame().height(); };
  auto crossOf = [&](const View* v) { return horizontal ? v->frame().height() : v->frame().width(); };

  std::vector<double> lengths;
  double gap = spacing_;
  // n views have n - 1 gaps; shown is non-empty here, so the subtraction cannot wrap.
  double gaps = spacing_ * static_cast<double>(shown.size() - 1);
  if (distribution_ == Distribution::fillEqually) {
    // Example: 300 points, spacing 10 and three views give gaps of 20 and each view (300 - 20) /
    // 3, about 93.3; never below zero.
    lengths.assign(shown.size(), std::max(0.0, (available - gaps) / static_cast<double>(shown.size())));
  } else {
    for (const View* v : shown) lengths.push_back(lengthOf(v));
    double used = gaps;
    for (double l : lengths) used += l;
    if (distribution_ == Distribution::fill) {
      // fill: the last view takes up the difference. Lengths 100 and 50 in 300 with spacing 10 use
      // 160, so the last becomes 190; when the views overrun, the last shrinks, but not below
      // zero.
      lengths.back() = std::max(0.0, lengths.back() + available - used);
    } else if (shown.size() > 1) {
      // equalSpacing: the same example leaves 140 free, so the gap grows to 10 + 140 = 150; on
      // overrun the gap stays the spacing, and a single view keeps it too.
      gap = spacing_ + std::max(0.0, available - used) / static_cast<double>(shown.size() - 1);
    }
  }

  double position = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    // Alignment fill stretches each view across the cross axis; the others keep each view's cross
    // length, capped at the stack's.
    double itemCross = alignment_ == Alignment::fill ? cross : std::min(cross, crossOf(shown[i]));
    double offset = 0;
    // Example: cross 44 and a 20 point view give offset 12 when centred, 24 when trailing and 0
    // when leading.
    if (alignment_ == Alignment::center) offset = (cross - itemCross) / 2;
    if (alignment_ == Alignment::trailing) offset = cross - itemCross;
    shown[i]->setFrame(horizontal ? Rect(position, offset, lengths[i], itemCross)
                                  : Rect(offset, position, itemCross, lengths[i]));
    position += lengths[i] + gap;
  }
}

bool StackView::setAttribute(std::string_view name, const AttributeValue& value) {
  // The text is read once for all names; spacing reads a number instead, and a known name with an
  // unknown value falls to the base class.
  auto text = attributeAs<std::string>(value);
  if (name == "axis" && text) {
    if (*text == "horizontal") return setAxis(Axis::horizontal), true;
    if (*text == "vertical") return setAxis(Axis::vertical), true;
  } else if (name == "distribution" && text) {
    if (*text == "fill") return setDistribution(Distribution::fill), true;
    if (*text == "fillEqually") return setDistribution(Distribution::fillEqually), true;
    if (*text == "equalSpacing") return setDistribution(Distribution::equalSpacing), true;
  } else if (name == "alignment" && text) {
    if (*text == "fill") return setAlignment(Alignment::fill), true;
    if (*text == "leading") return setAlignment(Alignment::leading), true;
    if (*text == "center") return setAlignment(Alignment::center), true;
    if (*text == "trailing") return setAlignment(Alignment::trailing), true;
  } else if (name == "spacing") {
    if (auto number = attributeAs<double>(value)) return setSpacing(*number), true;
  }
  return View::setAttribute(name, value);
}

}  // namespace platform::ui
