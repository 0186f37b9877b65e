/*
 * Implements editing for text fields and text views, and offset and zoom handling for scroll
 * views. Both editable kinds take and give up the application-wide first responder through shared
 * helpers. They then post keyboard show and hide notifications on the default centre, with an end
 * frame docked at the bottom of the key window. Edits replace UTF-16 ranges with the text-editing
 * helpers once the delegate agrees. The text view also keeps a selection, sizes its content to the
 * laid-out text and scrolls the caret into view through the scroll view's clamping of offsets to
 * content and insets.
 */
#include <algorithm>

#include "platform/foundation/device_profile.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/application.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_editing.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_layout.h"
#include "platform/ui/text_view.h"

namespace platform::ui {
namespace {

// Maps the names a scene uses to keyboard appearances; an unknown name gives nullopt, so
// setAttribute passes the attribute on to Control.
std::optional<KeyboardAppearance> keyboardAppearanceNamed(std::string_view name) {
  if (name == "default") return KeyboardAppearance::defaultAppearance;
  if (name == "dark") return KeyboardAppearance::dark;
  if (name == "light") return KeyboardAppearance::light;
  return std::nullopt;
}

// The same for keyboard types; the scene spells the URL type in capitals.
std::optional<KeyboardType> keyboardTypeNamed(std::string_view name) {
  if (name == "default") return KeyboardType::defaultType;
  if (name == "asciiCapable") return KeyboardType::asciiCapable;
  if (name == "numbersAndPunctuation") return KeyboardType::numbersAndPunctuation;
  if (name == "URL") return KeyboardType::url;
  if (name == "numberPad") return KeyboardType::numberPad;
  if (name == "phonePad") return KeyboardType::phonePad;
  if (name == "emailAddress") return KeyboardType::emailAddress;
  if (name == "decimalPad") return KeyboardType::decimalPad;
  return std::nullopt;
}

// Makes `view` the application's first responder once the current one has let go.
bool takeFirstResponder(View& view) {
  // A view that is already first responder keeps it with no delegate calls. Otherwise the current
  // responder must agree to resign. A text field whose delegate refuses to end editing keeps the
  // focus, and the new view does not get it.
  View* current = Application::shared().firstResponder();
  if (current == &view) return true;
  if (current != nullptr && !current->resignFirstResponder()) return false;
  Application::shared().setFirstResponder(&view);
  return true;
}

void releaseFirstResponder(View& view) {
  // Clears the application's responder only while it is still this view, so releasing after
  // another view has taken over leaves that view alone.
  if (Application::shared().firstResponder() == &view) Application::shared().setFirstResponder(nullptr);
}

void announceKeyboardWillHide() {
  NotificationCenter::defaultCenter().post(kKeyboardWillHideNotification);
}

double currentKeyboardHeight() {
  Application& application = Application::shared();
  return keyboardHeight(application.userInterfaceIdiom(), application.keyWindow().bounds().size);
}

// `height`: the keyboard's own (or the input view standing in for it) plus the accessory bar's.
void announceKeyboardWillShow(double height) {
  // Example: a key window 375 by 667 and a height of 260 give the frame {0, 407, 375, 260}, with
  // its top edge 260 points above the window's bottom.
  const Rect bounds = Application::shared().keyWindow().bounds();
  const Rect frame(0, bounds.height() - height, bounds.width(), height);
  NotificationCenter::defaultCenter().post(
      kKeyboardWillShowNotification,
      {{kKeyboardFrameEndUserInfoKey,
        PropertyList::Array{frame.x(), frame.y(), frame.width(), frame.height()}}});
}

}  // namespace

std::optional<Rect> keyboardFrameEnd(const Notification& notification) {
  const auto found = notification.userInfo.find(kKeyboardFrameEndUserInfoKey);
  if (found == notification.userInfo.end()) return std::nullopt;
  // The value must be an array of exactly four numbers in x, y, width, height order. A missing
  // key, another shape or any non-number yields nullopt rather than a partial rect.
  const auto* values = found->second.array();
  if (values == nullptr || values->size() != 4) return std::nullopt;
  double numbers[4];
  for (std::size_t i = 0; i < 4; ++i) {
    const auto number = (*values)[i].real();
    if (!number) return std::nullopt;
    numbers[i] = *number;
  }
  return Rect(numbers[0], numbers[1], numbers[2], numbers[3]);
}

double keyboardHeight(UserInterfaceIdiom idiom, Size windowSize) {
  // Landscape is judged only by the window's shape: a 667 by 375 phone window is wider than tall
  // and gets 162, and a square window counts as portrait. Any idiom other than pad gets the phone
  // heights.
  const bool landscape = windowSize.width > windowSize.height;
  if (idiom == UserInterfaceIdiom::pad) return landscape ? 352 : 264;
  return landscape ? 162 : 216;
}

// TextField

namespace {
// Shared by every text field in the process, so a test that chooses the emoji keyboard affects all
// fields until the flag is reset.
bool emojiKeyboardChosen = false;
}  // namespace

std::optional<std::string> TextField::textInputModePrimaryLanguage() const {
  if (emojiKeyboardChosen) return "emoji";
  return platform::DeviceProfile::current().language;
}

void TextField::setEmojiKeyboardForTesting(bool chosen) {
  emojiKeyboardChosen = chosen;
}

TextField::~TextField() {
  // Drops the application's pointer to this field so it does not keep pointing at a destroyed
  // view. No delegate calls or keyboard notification happen here, and the docked views leave the
  // window too.
  if (editing_) releaseFirstResponder(*this);
  undockInputView();
}

void TextField::setInputView(std::shared_ptr<View> view) {
  // Undocking first takes the old views out of the window. While editing, docking again places the
  // new pair, so replacing either view re-frames both.
  undockInputView();
  inputView_ = std::move(view);
  if (editing_) dockInputView();
}

void TextField::setInputAccessoryView(std::shared_ptr<View> view) {
  undockInputView();
  inputAccessoryView_ = std::move(view);
  if (editing_) dockInputView();
}

double TextField::dockInputView() {
  Window& window = Application::shared().keyWindow();
  const Rect bounds = window.bounds();
  // bottom tracks the top of what is docked so far: the accessory bar stands above the input view
  // when there is one, otherwise at the window's bottom.
  double bottom = bounds.height();
  double keyboard = currentKeyboardHeight();
  if (inputView_) {
    // An input view with a positive height keeps it, and one with zero height takes the
    // keyboard's. For example, on a portrait phone it gets 216 and is framed at y = window height
    // - 216.
    if (inputView_->frame().height() > 0) keyboard = inputView_->frame().height();
    inputView_->setFrame(Rect(0, bounds.height() - keyboard, bounds.width(), keyboard));
    inputView_->setAutoresizingMask(kFlexibleWidth | kFlexibleTopMargin);
    window.addSubview(inputView_);
    bottom -= keyboard;
  }
  // Example: a window 800 high, a portrait phone, no input view and a 44-point bar. The bar sits
  // at y 756 and the announced height is 216 + 44 = 260, with the keyboard still counted though
  // none is drawn.
  if (!inputAccessoryView_) return keyboard;
  const double barHeight = inputAccessoryView_->frame().height();
  inputAccessoryView_->setFrame(Rect(0, bottom - barHeight, bounds.width(), barHeight));
  inputAccessoryView_->setAutoresizingMask(kFlexibleWidth | kFlexibleTopMargin);
  window.addSubview(inputAccessoryView_);
  return keyboard + barHeight;
}

void TextField::undockInputView() {
  for (const auto& docked : {inputView_, inputAccessoryView_}) {
    // Only views that have a superview are removed, so undocking when nothing is docked, or with
    // either view unset, does nothing.
    if (docked && docked->superview() != nullptr) docked->removeFromSuperview();
  }
}

bool TextField::becomeFirstResponder() {
  if (editing_) return true;
  // A disabled field refuses without consulting the delegate; then the delegate may veto, and only
  // then must the current first responder resign before this field takes over.
  if (!isEnabled()) return false;
  if (delegate_ != nullptr && !delegate_->shouldBeginEditing(*this).value_or(true)) return false;
  if (!takeFirstResponder(*this)) return false;
  editing_ = true;
  // Docking comes before didBeginEditing and the editingDidBegin targets, and the will-show
  // notification is posted last, so observers find the input views already in the window.
  const double keyboard = dockInputView();
  if (delegate_ != nullptr) delegate_->didBeginEditing(*this);
  sendActions(ControlEvent::editingDidBegin);
  announceKeyboardWillShow(keyboard);
  return true;
}

bool TextField::resignFirstResponder() {
  if (!editing_) return true;
  // A delegate answering false keeps the field editing and first responder, which also makes
  // takeFirstResponder fail for any other view trying to take the focus.
  if (delegate_ != nullptr && !delegate_->shouldEndEditing(*this).value_or(true)) return false;
  editing_ = false;
  undockInputView();
  releaseFirstResponder(*this);
  // The will-hide notification goes out before didEndEditing and editingDidEnd, after the docked
  // views have been removed.
  announceKeyboardWillHide();
  if (delegate_ != nullptr) delegate_->didEndEditing(*this);
  sendActions(ControlEvent::editingDidEnd);
  return true;
}

bool TextField::replaceCharacters(TextRange range, const std::string& replacement) {
  // Editing a field that is not editing first begins editing; if that is refused, the delegate is
  // never asked about the change.
  if (!editing_ && !becomeFirstResponder()) return false;
  if (delegate_ != nullptr &&
      !delegate_->shouldChangeCharactersInRange(*this, range, replacement).value_or(true)) {
    return false;
  }
  // The delegate sees the range before it is checked. A range past the text, such as {4, 3} on a
  // 5-unit text, is then rejected here, and no editingChanged is sent.
  auto changed = replacingUtf16Range(text_, range, replacement);
  if (!changed) return false;
  text_ = std::move(*changed);
  sendActions(ControlEvent::editingChanged);
  return true;
}

bool TextField::insertText(const std::string& text) {
  // Always appends at the end, since the field keeps no caret: the location is the text's UTF-16
  // length, for example 5 for "héllo" though it takes 6 bytes.
  return replaceCharacters(TextRange{utf16Length(text_), 0}, text);
}

bool TextField::deleteBackward() {
  if (text_.empty()) return false;
  // Removes the last code point, so an emoji outside the Basic Multilingual Plane goes as both of
  // its UTF-16 units. An empty text answers false without asking the delegate.
  return replaceCharacters(lastCharacterRange(text_), "");
}

void TextField::pressReturn() {
  // Return does nothing on a field that is not editing, and it does not end editing itself; that
  // is left to the targets of editingDidEndOnExit.
  if (!editing_) return;
  if (delegate_ != nullptr && !delegate_->shouldReturn(*this).value_or(true)) return;
  sendActions(ControlEvent::editingDidEndOnExit);
}

bool TextField::simulateTap() {
  // The tap counts as taken whenever the field is enabled and interactive, even when the delegate
  // refuses to begin editing. touchDown is sent before editing begins, touchUpInside after.
  if (!isEnabled() || !isUserInteractionEnabled()) return false;
  sendActions(ControlEvent::touchDown);
  becomeFirstResponder();
  sendActions(ControlEvent::touchUpInside);
  return true;
}

bool TextField::setAttribute(std::string_view name, const AttributeValue& value) {
  if (name == "text") {
    // Each recognised name returns true only when the value has the expected type. A wrong type,
    // or an unknown keyboard name, falls through to Control::setAttribute with the same name.
    if (auto text = attributeAs<std::string>(value)) return setText(*text), true;
  } else if (name == "placeholder") {
    if (auto text = attributeAs<std::string>(value)) return setPlaceholder(*text), true;
  } else if (name == "secureTextEntry") {
    if (auto flag = attributeAs<bool>(value)) return setSecureTextEntry(*flag), true;
  } else if (name == "adjustsFontSizeToFitWidth") {
    if (auto flag = attributeAs<bool>(value)) return setAdjustsFontSizeToFitWidth(*flag), true;
  } else if (name == "keyboardType") {
    if (auto text = attributeAs<std::string>(value)) {
      if (auto type = keyboardTypeNamed(*text)) return setKeyboardType(*type), true;
    }
  } else if (name == "keyboardAppearance") {
    if (auto text = attributeAs<std::string>(value)) {
      if (auto appearance = keyboardAppearanceNamed(*text)) return setKeyboardAppearance(*appearance), true;
    }
  } else if (setTextStyleAttribute(name, value)) {
    return true;
  }
  return Control::setAttribute(name, value);
}

void TextField::describeContent(std::vector<ViewProperty>& out) const {
  Control::describeContent(out);
  // Uses displayedText, so a secure field's text is described masked.
  out.emplace_back("text", displayedText());
  out.emplace_back("placeholder", placeholder_);
  describeTextStyle(out);
  out.emplace_back("editing", editing_);
  out.emplace_back("secureTextEntry", secure_);
}

bool TextField::connectToOwner(std::string_view name, Object& owner) {
  // Only the "delegate" outlet connects here; any other name answers false.
  return name == "delegate" &&
         connectIfAdopted<TextFieldDelegate>(owner, [this](auto* p) { setDelegate(p); });
}

// ScrollView

bool ScrollView::connectToOwner(std::string_view name, Object& owner) {
  return name == "delegate" &&
         connectIfAdopted<ScrollViewDelegate>(owner, [this](auto* p) { setScrollDelegate(p); });
}

void ScrollView::setContentOffset(Point offset, bool animated) {
  // Setting the current offset again tells the delegate nothing; otherwise the bounds origin moves
  // and didScroll follows.
  if (offset == contentOffset()) return;
  setBoundsOrigin(offset);
  if (scrollDelegate_ != nullptr) scrollDelegate_->didScroll(*this);
}

Point ScrollView::offsetWithinContent(Point wanted) const {
  const Size shown = bounds().size;
  // Allowed offsets run from minus the leading inset to the content length plus the trailing inset
  // minus the shown length. Example: content 1000 high, insets 10 and 20, 300 shown gives -10 to
  // 720, so 800 becomes 720. Content only 100 high gives an upper end of -180, and max pins the
  // offset at -10.
  auto clamp = [](double offset, double leadingInset, double content, double trailingInset, double length) {
    const double lowest = -leadingInset;
    return std::clamp(offset, lowest, std::max(lowest, content + trailingInset - length));
  };
  return {clamp(wanted.x, contentInset_.left, contentSize_.width, contentInset_.right, shown.width),
          clamp(wanted.y, contentInset_.top, contentSize_.height, contentInset_.bottom, shown.height)};
}

void ScrollView::scrollToTopLeft(Point point) {
  // Moves so the given content point stands at the top-left just inside the insets: point y 50
  // with a top inset of 10 asks for offset 40, which is then clamped.
  setContentOffset(offsetWithinContent({point.x - contentInset_.left, point.y - contentInset_.top}));
}

void ScrollView::endDragging(Point target, Point velocity) {
  // The delegate hears the clamped target, and the offset finally set is clamped again to the
  // content's range.
  target = offsetWithinContent(target);
  if (scrollDelegate_ != nullptr) scrollDelegate_->willEndDragging(*this, velocity, target);
  setContentOffset(offsetWithinContent(target));
}

View* ScrollView::zoomedView() {
  return scrollDelegate_ != nullptr ? scrollDelegate_->viewForZooming(*this) : nullptr;
}

void ScrollView::setZoomScale(double scale, bool) {
  View* zoomed = zoomedView();
  if (zoomed == nullptr) return;
  // Using the smaller limit as the floor keeps the clamp bounds ordered even when the minimum
  // exceeds the maximum: minimum 3 and maximum 1 pin the scale at 1.
  const double lowest = std::min(minimumZoomScale_, maximumZoomScale_);
  zoomScale_ = std::clamp(scale, lowest, std::max(lowest, maximumZoomScale_));
  zoomed->setScale(zoomScale_);
  // Held weakly, so a zoomed view that is released, or moved out of this scroll view, is not
  // reported by lastZoomedSubview.
  lastZoomed_ = std::static_pointer_cast<View>(zoomed->shared_from_this());
  const Size unscaled = zoomed->frame().size;
  // The content follows the scale: a 200 by 100 frame at scale 2 gives content 400 by 200.
  setContentSize({unscaled.width * zoomScale_, unscaled.height * zoomScale_});
  setNeedsLayout();
  // The delegate is non-null here, because zoomedView only returns a view by asking it.
  scrollDelegate_->didZoom(*this);
}

const View* ScrollView::lastZoomedSubview() const {
  auto zoomed = lastZoomed_.lock();
  return zoomed && zoomed->superview() == this ? zoomed.get() : nullptr;
}

bool ScrollView::setAttribute(std::string_view name, const AttributeValue& value) {
  if (name == "contentSize") {
    // As in the text field, a value of the wrong type falls through to View::setAttribute.
    if (auto size = attributeAs<Size>(value)) return setContentSize(*size), true;
  } else if (name == "minimumZoomScale") {
    if (auto scale = attributeAs<double>(value)) return setMinimumZoomScale(*scale), true;
  } else if (name == "maximumZoomScale") {
    if (auto scale = attributeAs<double>(value)) return setMaximumZoomScale(*scale), true;
  } else if (name == "scrollEnabled") {
    if (auto flag = attributeAs<bool>(value)) return setScrollEnabled(*flag), true;
  }
  return View::setAttribute(name, value);
}

void ScrollView::describeContent(std::vector<ViewProperty>& out) const {
  out.emplace_back("contentOffset", contentOffset());
  out.emplace_back("contentSize", contentSize_);
  out.emplace_back("zoomScale", zoomScale_);
  out.emplace_back("minimumZoomScale", minimumZoomScale_);
  out.emplace_back("maximumZoomScale", maximumZoomScale_);
}

// TextView

bool TextView::connectToOwner(std::string_view name, Object& owner) {
  return name == "delegate" && connectIfAdopted<TextViewDelegate>(owner, [this](auto* p) { setDelegate(p); });
}

TextView::~TextView() {
  // Releases the application's responder pointer when destroyed while editing, without
  // notifications or delegate calls.
  if (editing_) releaseFirstResponder(*this);
}

void TextView::setDelegate(TextViewDelegate* delegate) {
  delegate_ = delegate;
  // The same object also serves as the scroll delegate, so scrolling and zooming callbacks reach
  // the text view's delegate.
  setScrollDelegate(delegate);
}

bool TextView::becomeFirstResponder() {
  if (editing_) return true;
  // A view that is not editable never takes the focus, and the delegate is asked only after that
  // check.
  if (!editable_) return false;
  if (delegate_ != nullptr && !delegate_->shouldBeginEditing(*this).value_or(true)) return false;
  if (!takeFirstResponder(*this)) return false;
  editing_ = true;
  // No input view is docked here. The caret scrolls into view before didBeginEditing, and the
  // will-show notification carries the plain keyboard height for the current idiom and window.
  scrollCaretIntoView();
  if (delegate_ != nullptr) delegate_->didBeginEditing(*this);
  announceKeyboardWillShow(currentKeyboardHeight());
  return true;
}

bool TextView::resignFirstResponder() {
  if (!editing_) return true;
  editing_ = false;
  releaseFirstResponder(*this);
  announceKeyboardWillHide();
  if (delegate_ != nullptr) delegate_->didEndEditing(*this);
  return true;
}

void TextView::setText(std::string text) {
  // Setting the same text leaves the selection and scroll position as they were. New text moves
  // the caret to its end and resizes the content.
  if (text == text_) return;
  text_ = std::move(text);
  selection_ = TextRange{utf16Length(text_), 0};
  sizeContentToText();
  if (editing_) scrollCaretIntoView();
}

void TextView::setFrame(Rect frame) {
  // Only a width change can re-wrap the text, so only then is the content size recomputed. The old
  // width must be read before the frame is replaced.
  const bool widthChanged = frame.width() != this->frame().width();
  ScrollView::setFrame(frame);
  if (widthChanged) sizeContentToText();
}

bool TextView::replaceCharacters(TextRange range, const std::string& replacement) {
  if (!editing_ && !becomeFirstResponder()) return false;
  if (delegate_ != nullptr && !delegate_->shouldChangeTextInRange(*this, range, replacement).value_or(true)) {
    return false;
  }
  auto changed = replacingUtf16Range(text_, range, replacement);
  if (!changed) return false;
  text_ = std::move(*changed);
  // The caret lands after the inserted text: selection {3, 2} replaced by "ab" leaves the caret at
  // 5 with nothing selected. Scrolling happens before didChange, so the delegate sees the final
  // offset.
  selection_ = TextRange{range.location + utf16Length(replacement), 0};
  scrollCaretIntoView();
  if (delegate_ != nullptr) delegate_->didChange(*this);
  return true;
}

bool TextView::insertText(const std::string& text) {
  // Typing replaces whatever is selected, or inserts at the caret when the selection is empty.
  return replaceCharacters(selection_, text);
}

bool TextView::deleteBackward() {
  if (selection_.length > 0) return replaceCharacters(selection_, "");
  if (selection_.location == 0) return false;
  // With an empty selection, the layout finds the position one step before the caret and that span
  // is deleted; a caret at 0 has nothing before it.
  const int start = static_cast<int>(TextLayout(text_, font(), textWidth()).positionBeside(selection_.location, -1));
  return replaceCharacters(TextRange{start, selection_.location - start}, "");
}

void TextView::setSelectedRange(TextRange range) {
  const int length = utf16Length(text_);
  const int location = std::clamp(range.location, 0, length);
  // Clamped into the text: on a 5-unit text, {7, 3} becomes {5, 0} and {2, 10} becomes {2, 3}.
  selection_ = TextRange{location, std::clamp(range.length, 0, length - location)};
  if (editing_) scrollCaretIntoView();
}

std::optional<CaretMove> caretMoveNamed(std::string_view name) {
  // Maps names to caret moves by linear search; an unknown name gives nullopt.
  static constexpr std::pair<std::string_view, CaretMove> kMoves[] = {
      {"left", CaretMove::left},           {"right", CaretMove::right},
      {"up", CaretMove::up},               {"down", CaretMove::down},
      {"lineStart", CaretMove::lineStart}, {"lineEnd", CaretMove::lineEnd},
      {"textStart", CaretMove::textStart}, {"textEnd", CaretMove::textEnd},
      {"pageUp", CaretMove::pageUp},       {"pageDown", CaretMove::pageDown},
  };
  for (const auto& [moveName, move] : kMoves) {
    if (moveName == name) return move;
  }
  return std::nullopt;
}

bool TextView::moveCaret(CaretMove move) {
  if (!editing_) return false;
  const TextLayout layout(text_, font(), textWidth());
  const auto caret = static_cast<std::size_t>(selection_.location);
  // A page is as many whole lines as the view shows.
  const double lineHeight = std::max(1.0, layout.caretRect(caret).height());
  // Example: a view 300 high whose insets take 16 points, with 20-point lines, pages by 14 lines.
  // lineHeight is at least 1 and page at least 1, so even a tiny view moves one line.
  const int page = std::max(1, static_cast<int>((bounds().height() - kTextContainerInset.top -
                                                 kTextContainerInset.bottom) / lineHeight));
  std::size_t moved = caret;
  switch (move) {
    case CaretMove::left:
      moved = layout.positionBeside(caret, -1);
      break;
    case CaretMove::right:
      moved = layout.positionBeside(caret, 1);
      break;
    case CaretMove::up:
      moved = layout.positionLinesAway(caret, -1);
      break;
    case CaretMove::down:
      moved = layout.positionLinesAway(caret, 1);
      break;
    case CaretMove::lineStart:
      moved = layout.lineStart(caret);
      break;
    case CaretMove::lineEnd:
      moved = layout.lineEnd(caret);
      break;
    case CaretMove::textStart:
      moved = 0;
      break;
    case CaretMove::textEnd:
      moved = static_cast<std::size_t>(utf16Length(text_));
      break;
    case CaretMove::pageUp:
      moved = layout.positionLinesAway(caret, -page);
      break;
    case CaretMove::pageDown:
      moved = layout.positionLinesAway(caret, page);
      break;
  }
  // Every move ends in an empty selection at the new position, clamped into the text, and scrolls
  // the caret into view.
  setSelectedRange(TextRange{static_cast<int>(moved), 0});
  return true;
}

void TextView::placeCaretAt(Point point) {
  const TextLayout layout(text_, font(), textWidth());
  // The point is shifted by the container inset into layout coordinates; when the layout finds no
  // position, the caret goes to the start.
  const auto position =
      layout.closestPosition({point.x - kTextContainerInset.left, point.y - kTextContainerInset.top});
  setSelectedRange(TextRange{static_cast<int>(position.value_or(0)), 0});
}

double TextView::textWidth() const {
  // At least 1, so the layout always gets a positive width, even for a view narrower than its
  // insets.
  return std::max(1.0, bounds().width() - kTextContainerInset.left - kTextContainerInset.right);
}

namespace {

// Where the caret before `position` stands in the content of a view whose text is laid out as `layout`.
Rect caretInContent(const TextLayout& layout, int position) {
  // Layout coordinates start inside the container inset, so the inset is added to turn them into
  // content coordinates.
  const Rect inText = layout.caretRect(static_cast<std::size_t>(position));
  return Rect(inText.x() + TextView::kTextContainerInset.left, inText.y() + TextView::kTextContainerInset.top,
              inText.width(), inText.height());
}

}  // namespace

Rect TextView::caretRect() const {
  return caretInContent(TextLayout(text_, font(), textWidth()), selection_.location);
}

void TextView::sizeContentToText() {
  sizeContentTo(TextLayout(text_, font(), textWidth()));
}

void TextView::sizeContentTo(const TextLayout& layout) {
  // The caret's line counts too: a text ending in a line break has an empty last line.
  const double textHeight =
      std::max(layout.size().height, layout.caretRect(static_cast<std::size_t>(utf16Length(text_))).maxY());
  // The content is as wide as the view, so text views scroll only vertically. It is as tall as the
  // text plus the top and bottom insets.
  setContentSize({bounds().width(), textHeight + kTextContainerInset.top + kTextContainerInset.bottom});
}

void TextView::scrollCaretIntoView() {
  const TextLayout layout(text_, font(), textWidth());
  // One layout serves both sizing and the caret, so both use the same wrapping width.
  sizeContentTo(layout);
  const Rect caret = caretInContent(layout, selection_.location);
  const Rect shown = viewport();
  Point offset = contentOffset();
  // Example: a viewport starting at y 0 and 200 high, a caret bottom at 230 and a bottom inset of
  // 8 make the offset 238 - 200 = 38. A caret above the viewport scrolls up to leave the top
  // inset, and a caret already shown keeps the offset.
  if (caret.maxY() + kTextContainerInset.bottom > shown.maxY()) {
    offset.y = caret.maxY() + kTextContainerInset.bottom - shown.height();
  } else if (caret.y() - kTextContainerInset.top < shown.y()) {
    offset.y = caret.y() - kTextContainerInset.top;
  }
  // Clamped, so bringing a caret near the end into view never scrolls past the content plus its
  // insets.
  setContentOffset(offsetWithinContent(offset));
}

bool TextView::setAttribute(std::string_view name, const AttributeValue& value) {
  if (name == "text") {
    if (auto text = attributeAs<std::string>(value)) return setText(*text), true;
  } else if (name == "editable") {
    if (auto flag = attributeAs<bool>(value)) return setEditable(*flag), true;
  } else if (name == "selectable") {
    if (auto flag = attributeAs<bool>(value)) return setSelectable(*flag), true;
  } else if (setTextStyleAttribute(name, value)) {
    return true;
  }
  return ScrollView::setAttribute(name, value);
}

void TextView::describeContent(std::vector<ViewProperty>& out) const {
  ScrollView::describeContent(out);
  out.emplace_back("text", text_);
  describeTextStyle(out);
  out.emplace_back("editable", editable_);
  // In UTF-16 units, as a page's strings count.
  out.emplace_back("selectedRange.location", static_cast<double>(selection_.location));
  out.emplace_back("selectedRange.length", static_cast<double>(selection_.length));
}

}  // namespace platform::ui
