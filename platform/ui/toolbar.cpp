/*
 * Lays toolbar buttons out in a row from the left edge: each is its title's unwrapped width plus 8
 * on each side, with 8 between items, and is as tall as the bar. Adding an item lays the row out
 * again straight away; the bar style only picks the background colour.
 */
#include "platform/ui/toolbar.h"

#include "platform/ui/text_layout.h"

namespace platform::ui {

namespace {
// For titles 40 and 60 wide, the frames are x 8 with width 56, then x 72 with width 76.
constexpr double kItemPadding = 8;
constexpr double kItemSpacing = 8;
}  // namespace

Toolbar::Toolbar(Rect frame) : View(frame) {
  setBarStyle(BarStyle::defaultStyle);
}

void Toolbar::setBarStyle(BarStyle style) {
  barStyle_ = style;
  switch (style) {
    case BarStyle::defaultStyle:
      setBackgroundColor(Color::white(0.97));
      break;
    case BarStyle::black:
      setBackgroundColor(Color::black());
      break;
    case BarStyle::blackTranslucent:
      setBackgroundColor(Color::white(0, 0.85));
      break;
  }
}

std::shared_ptr<Button> Toolbar::addItem(const std::string& title, const std::shared_ptr<Object>& target,
                                         std::string selector, TargetActions::Action action) {
  auto item = std::make_shared<Button>();
  item->setTitle(title);
  item->setTitleColor(tintColor());
  item->addTarget(target, std::move(selector), ControlEvent::touchUpInside, std::move(action));
  items_.push_back(item);
  addSubview(item);
  layoutSubviews();
  return item;
}

void Toolbar::layoutSubviews() {
  double x = kItemSpacing;
  for (const auto& item : items_) {
    // The tint is applied again on every layout, so a tint changed after an item was added reaches
    // it at the next layout.
    item->setTitleColor(tintColor());
    const double titleWidth = TextLayout(item->currentTitle(), item->titleLabel().font(), 0).size().width;
    const double width = titleWidth + 2 * kItemPadding;
    item->setFrame(Rect(x, 0, width, bounds().height()));
    x += width + kItemSpacing;
  }
}

}  // namespace platform::ui
