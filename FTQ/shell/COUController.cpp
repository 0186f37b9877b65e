/*
 * Runs the conditions-of-use screen. viewDidLoad styles and fills the outlets. Each appearance
 * starts a one-second timer that flashes the text's scroll indicators, and lays out a check box
 * inside the text view just below the text. Ticking the box goes through
 * buttonCheckUncheckTappedWithSender and toggleAgreeCheckbox to setDecisionButtonsEnabled, which
 * makes accept and reject usable. Accepting stores the bundle's short version string and follows
 * the "goHomeVC" segue; rejecting shows an alert whose one button calls exitProcess(0).
 * viewWillDisappear invalidates the timer that viewDidAppear starts.
 */
#include "FTQ/shell/COUController.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FTQ/shell/Utilities.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/console.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/resources.h"
#include "platform/ui/text_layout.h"

namespace ftq {

using platform::ui::Button;
using platform::ui::Color;
using platform::ui::Object;
using platform::ui::Rect;

namespace {

// Defaults key under which storeAcceptedVersion writes the accepted short version string.
constexpr const char* kAcceptedVersion = "COUAcceptedVersion";
// Image names for the box. toggleAgreeCheckbox also swaps the normal-state image, so the shown
// image follows the tick whatever state the button is in.
constexpr const char* kUncheckedImage = "COUUnCheckBox";
constexpr const char* kCheckedImage = "COUCheckBox";
// Size of the view that holds the box and its caption. It is centred horizontally in the text view
// and placed at the measured height of the text.
constexpr double kContainerWidth = 550;
constexpr double kContainerHeight = 80;

// Falls back to the plain grey when the named colour cannot be resolved.
Color systemGray() {
  return Color::named("systemGray").value_or(Color::gray());
}

bool isPad() {
  return platform::ui::Application::shared().userInterfaceIdiom() == platform::ui::UserInterfaceIdiom::pad;
}

void frameButton(Button& button) {
  button.layer().cornerRadius = 2;
  button.layer().borderColor = Color::black();
  button.layer().borderWidth = 1;
}

}  // namespace

// Binds the outlet and action names the registry knows to these members. The strings, such as
// "rejectButtonACtion:", are the names the actions are looked up by.
void COUController::registerClass() {
  platform::ui::registerClass<COUController>("COUController", "ScreenBase")
      .outlet("conditionLabel", &COUController::conditionLabel)
      .outlet("textViewObject", &COUController::textViewObject)
      .outlet("acceptButton", &COUController::acceptButton)
      .outlet("rejectButton", &COUController::rejectButton)
      .action("acceptButtonAction:", &COUController::acceptButtonAction)
      .action("rejectButtonACtion:", &COUController::rejectButtonACtion)
      .action("buttonCheckUncheckTappedWithSender:", &COUController::buttonCheckUncheckTappedWithSender);
}

// The default exit hook passes the status straight to std::exit. The reject alert reaches it only
// through this member, so a test can swap it.
COUController::COUController() : exitProcess([](int status) { std::exit(status); }) {}

void COUController::viewDidLoad() {
  ScreenBase::viewDidLoad();
  view().setBackgroundColor(Color::white());
  // Outlets are weak, so each is locked first and skipped if its view is gone.
  for (const auto* outlet : {&acceptButton, &rejectButton}) {
    if (auto button = outlet->lock()) frameButton(*button);
  }
  if (auto text = textViewObject.lock()) {
    text->layer().cornerRadius = 2;
    text->layer().borderColor = systemGray();
    text->layer().borderWidth = 1;
    // The text is only shown, never edited; the check box later lives inside it as a subview.
    text->setEditable(false);
    text->setText(platform::ui::localizedText("COUDescription"));
  }
  if (auto label = conditionLabel.lock()) label->setText(platform::ui::localizedText("COUConditionLabel"));
  if (auto accept = acceptButton.lock()) accept->setTitle(platform::ui::localizedText("COUAcceptText"));
  if (auto reject = rejectButton.lock()) reject->setTitle(platform::ui::localizedText("COURejectText"));
}

void COUController::viewDidAppear(bool animated) {
  ScreenBase::viewDidAppear(animated);
  // The buttons follow the box: a box ticked before the screen last went away keeps them usable.
  setDecisionButtonsEnabled(checkBoxButton && checkBoxButton->isSelected());
  // The repeating block holds the text view weakly, so the timer does not keep it alive. A tick
  // after the view is gone does nothing.
  std::weak_ptr<platform::ui::TextView> text = textViewObject;
  timer = platform::MainQueue::shared().scheduleRepeating(1.0, [text] {
    if (auto shown = text.lock()) shown->flashScrollIndicators();
  });
  // Runs on every appearance. After the first one it only moves the existing box.
  addAgreeCheckbox();
}

void COUController::viewWillDisappear(bool animated) {
  ScreenBase::viewWillDisappear(animated);
  // Stops the flashing; the next viewDidAppear schedules a fresh timer.
  if (timer) timer->invalidate();
}

void COUController::addAgreeCheckbox() {
  auto text = textViewObject.lock();
  if (!text) return;
  const double width = text->frame().width();
  // The text is measured with a 28-point system font on a pad and 23-point otherwise, at the text
  // view's width.
  const double textHeight =
      UtilitySupport().heightForText(text->text(), platform::ui::Font::system(isPad() ? 28 : 23), width);
  // Example: with a width of 700, x is 700/2 − 550/2 = 75. y is the measured text height, so the
  // box starts right where the text ends.
  const Rect containerFrame(width / 2 - kContainerWidth / 2, textHeight, kContainerWidth, kContainerHeight);
  text->layer().borderColor = systemGray();
  text->layer().borderWidth = 1;
  // The 76-point bottom inset, and the extra kContainerHeight in the content size, leave room to
  // scroll the box into view below the text.
  text->setContentInset({8, 8, 76, 8});
  text->setContentSize({width, textHeight + kContainerHeight});

  // One box for the life of the screen: a new one on each appearance would lose the ticked state and
  // pile boxes on boxes.
  if (checkBoxContainer_) {
    checkBoxContainer_->setFrame(containerFrame);
    return;
  }
  checkBoxContainer_ = platform::ui::make<platform::ui::View>(containerFrame);
  checkBoxContainer_->setBackgroundColor(Color::clear());

  // A 60-point box at y 10 leaves 10 points above and below it in the 80-point container.
  checkBoxButton = platform::ui::make<Button>(Rect(0, 10, 60, 60), Button::Type::custom);
  checkBoxButton->setImage(kUncheckedImage);
  checkBoxButton->setImage(kCheckedImage, platform::ui::kControlStateSelected);
  checkBoxButton->setClipsToBounds(true);
  checkBoxButton->layer().cornerRadius = 9;
  checkBoxButton->setAccessibilityIdentifier("couCheckBox");
  // The closure holds the controller weakly, so the button does not keep the screen alive. A tap
  // after the controller is gone does nothing.
  std::weak_ptr<Object> weakSelf = weak_from_this();
  checkBoxButton->addTarget(shared_from_this(),
                            "buttonCheckUncheckTappedWithSender:", platform::ui::ControlEvent::touchUpInside,
                            [weakSelf](Object* sender) {
                              auto self = std::static_pointer_cast<COUController>(weakSelf.lock());
                              if (self) self->buttonCheckUncheckTappedWithSender(sender);
                            });
  checkBoxContainer_->addSubview(checkBoxButton);

  // The caption starts 2 points right of the 60-point box, at x 62. Its 450 points end at 512,
  // inside the 550-wide container.
  auto caption = platform::ui::make<platform::ui::Label>(
      Rect(checkBoxButton->frame().width() + 2, 0, 450, kContainerHeight));
  caption->setText(platform::ui::localizedText("COUCheckBoxDesc"));
  caption->setFont(platform::ui::Font::boldSystem(22));
  caption->setNumberOfLines(0);
  checkBoxContainer_->addSubview(std::move(caption));
  text->addSubview(checkBoxContainer_);
}

// The sender is ignored and the stored box is used. Before addAgreeCheckbox has made the box, a
// tap does nothing.
void COUController::buttonCheckUncheckTappedWithSender(Object*) {
  if (checkBoxButton) toggleAgreeCheckbox(*checkBoxButton);
}

void COUController::toggleAgreeCheckbox(Button& checkBox) {
  // The image, the selected state and the decision buttons all take the same new value, so they
  // stay in step.
  const bool ticked = !checkBox.isSelected();
  checkBox.setImage(ticked ? kCheckedImage : kUncheckedImage);
  checkBox.setSelected(ticked);
  setDecisionButtonsEnabled(ticked);
}

void COUController::setDecisionButtonsEnabled(bool enabled) {
  auto accept = acceptButton.lock();
  auto reject = rejectButton.lock();
  for (const auto& button : {accept, reject}) {
    if (button) button->setUserInteractionEnabled(enabled);
  }
  // The enabled colours are parsed from the class's hex constants on each call. Disabled buttons
  // turn grey.
  if (accept) accept->setBackgroundColor(enabled ? colorFromHex(kAcceptColor) : systemGray());
  if (reject) reject->setBackgroundColor(enabled ? colorFromHex(kRejectColor) : systemGray());
}

void COUController::acceptButtonAction(Object*) {
  storeAcceptedVersion();
  // The version is written before the segue, so it is already stored when the home screen opens.
  performSegue("goHomeVC", this);
}

void COUController::rejectButtonACtion(Object*) {
  showRejectAlert();
}

void COUController::storeAcceptedVersion() {
  // value_or supplies a fallback when the bundle has no short version string, instead of failing.
  const std::string version = platform::Bundle::main().infoString("CFBundleShortVersionString").value_or("");
  platform::UserDefaults::standard().set(kAcceptedVersion, platform::PropertyList(version));
  platform::console::writeLine(version);
}

void COUController::showRejectAlert() {
  auto alert = platform::ui::AlertController::make(platform::ui::localizedText("COUAlertTitle"),
                                                   platform::ui::localizedText("COUAlertDesc"));
  std::weak_ptr<Object> weakSelf = weak_from_this();
  alert->addAction(std::make_shared<platform::ui::AlertAction>(
      platform::ui::localizedText("COUAlertButtonTitle"), platform::ui::AlertAction::Style::destructive,
      [weakSelf](platform::ui::AlertAction&) {
        // This is the alert's only action, so closing it always ends the process with status 0.
        if (auto self = std::static_pointer_cast<COUController>(weakSelf.lock())) self->exitProcess(0);
      }));
  present(alert, true);
}

// Lays the text out at the view's width. The start is the character nearest a point 16 points
// right of and 70 points below the scroll offset. The end is the character ending at the visible
// bottom-right corner. An end not past the start gives 0, which avoids unsigned wrap-around.
std::size_t COUController::visibleCharacterCount(const platform::ui::TextView& textView) const {
  const platform::ui::TextLayout layout(textView.text(), textView.font(), textView.bounds().width());
  const auto offset = textView.contentOffset();
  const auto bounds = textView.bounds();
  const std::size_t first = layout.characterIndexNearest({offset.x + 16, offset.y + 70});
  const std::size_t last = layout.characterEndAt({offset.x + bounds.width(), offset.y + bounds.height()});
  return last > first ? last - first : 0;
}

// Example: " #a3cf7c " is trimmed and upper-cased to "#A3CF7C", then the "#" is removed. Six
// characters remain, giving 0xA3CF7C: red 163/255, green 207/255, blue 124/255.
Color COUController::colorFromHex(std::string_view hex) {
  std::string text(hex);
  const auto first = text.find_first_not_of(" \t\r\n");
  const auto last = text.find_last_not_of(" \t\r\n");
  // An empty or all-whitespace input becomes an empty string, which fails the length test and
  // gives grey.
  text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  for (char& character : text)
    character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
  if (text.starts_with('#')) text.erase(0, 1);
  if (text.size() != 6) return systemGray();
  // The leading hexadecimal digits count; reading stops at the first other character.
  std::uint64_t value = 0;
  // For example, "12ZZ56" reads only 0x12, so red and green are 0 and blue is 18/255.
  std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return Color::rgba(static_cast<double>((value >> 16) & 0xFF) / 255,
                     static_cast<double>((value >> 8) & 0xFF) / 255, static_cast<double>(value & 0xFF) / 255);
}

}  // namespace ftq
