/*
 * The start screen's behaviour. On load it styles the title, fills the labels and adds the Apple
 * ID sign-in button. getStarted picks one of four roads from two inputs: whether the stored
 * sign-in is still valid and whether the network is reachable. Sign-in answers may arrive on any
 * thread and are moved to the main queue with platform::async. There, only a screen still on top
 * of the navigation stack moves on. The time stamp and the two flags live in the standard user
 * defaults, and voice commands reach getStarted and the legal pages through speechRecognized.
 */
#include "FTQ/shell/BrandVC.h"

#include <cmath>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/kit/CustomAlertManager.h"
#include "FTQ/kit/appearance/AppearanceProtocols.h"
#include "FTQ/shell/SignIn.h"
#include "FTQ/shell/SpeechWords.h"
#include "FTQ/shell/Utilities.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/console.h"
#include "platform/foundation/date.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/text.h"
#include "platform/net/network_monitor.h"
#include "platform/ui/application.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_overlay.h"
#include "platform/ui/resources.h"

namespace ftq {

using platform::PropertyList;
using platform::ui::Color;
using platform::ui::Object;

namespace {

// User-defaults keys: the stamp is stored as whole seconds since 1970 and read back as an integer.
constexpr const char* kIsFirstTimeLoginDone = "IsFirstTimeLoginDone";
constexpr const char* kTimeStamp = "TimeStamp";
constexpr const char* kAppleLogin = "AppleLogin";
constexpr const char* kGoHome = "goHomeVC";
constexpr const char* kGoConditionsOfUse = "goCOUVC";
// The key in an activation notification's user info that holds the on/off boolean.
constexpr const char* kIsActive = "isActive";

bool isPhone() {
  // Picks the title's size: 29 points on a phone, 32 otherwise.
  return platform::ui::Application::shared().userInterfaceIdiom() == platform::ui::UserInterfaceIdiom::phone;
}

}  // namespace

void BrandVC::registerClass() {
  platform::ui::registerClass<BrandVC>("BrandVC", "ScreenBase")
      .outlet("LogoImage", &BrandVC::LogoImage)
      .outlet("StartButton", &BrandVC::StartButton)
      .outlet("TitleLabel", &BrandVC::TitleLabel)
      .outlet("lblVersionNumber", &BrandVC::lblVersionNumber)
      .outlet("line1", &BrandVC::line1)
      .outlet("line2", &BrandVC::line2)
      .outlet("line3", &BrandVC::line3)
      .outlet("AppleSignInBtn", &BrandVC::AppleSignInBtn)
      .action("getStarted:", &BrandVC::getStarted)
      .action("ConditionLink:", &BrandVC::ConditionLink)
      .action("PrivacyLink:", &BrandVC::PrivacyLink)
      .action("ImprintLink:", &BrandVC::ImprintLink)
      .action("handleSignInWithApple", &BrandVC::handleSignInWithApple);
}

platform::WorkerQueue& BrandVC::renewalQueue() {
  // A function-local static, so one queue is created on first use and shared by every start
  // screen.
  static platform::WorkerQueue queue("sign-in renewal");
  return queue;
}

BrandVC::BrandVC() {
  setDarkAppearanceEnabled(true);
}

void BrandVC::viewDidLoad() {
  ScreenBase::viewDidLoad();
  // Outlets are weak pointers, so each one is styled only while the view still holds it.
  if (auto start = StartButton.lock()) {
    start->layer().borderWidth = 1;
    start->layer().borderColor = Color::white();
    start->layer().cornerRadius = 4;
    start->setTitle(platform::ui::localizedText("KGETSTARTEDHERE"));
  }
  styleStartButtonAndTitle();
  const std::pair<std::weak_ptr<platform::ui::Label>*, const char*> lines[] = {
      {&line1, "KLINE1_TITLE"}, {&line2, "KLINE2_TITLE"}, {&line3, "KLINE3_TITLE"}};
  for (const auto& [outlet, key] : lines) {
    // Each line gets a bullet in front of its localized text.
    if (auto label = outlet->lock()) label->setText("• " + platform::ui::localizedText(key));
  }
  if (auto version = lblVersionNumber.lock()) version->setText(UtilitySupport().appVersionString());
  addAppleSignInButton();
}

void BrandVC::styleStartButtonAndTitle() {
  auto title = TitleLabel.lock();
  if (!title) return;
  title->setFont(platform::ui::Font::namedOrSystem("Avenir-Light", isPhone() ? 29 : 32));
  // The initials spell the product's short name, so they stand out; the rest keeps the label's colour.
  platform::ui::AttributedText text{kTitle};
  for (int initial : kTitleInitials)
    text.addForegroundColor(Color::yellow(), platform::ui::TextRange{initial, 1});
  title->setAttributedText(std::move(text));
}

void BrandVC::addAppleSignInButton() {
  auto stack = AppleSignInBtn.lock();
  if (!stack) return;
  auto button = platform::auth::makeAppleIDSignInButton();
  // The button takes the stack's current size and starts at the stack's origin.
  button->setFrame(platform::ui::Rect(0, 0, stack->frame().width(), stack->frame().height()));
  button->layer().borderWidth = 1;
  button->layer().cornerRadius = 4;
  button->layer().borderColor = Color::white();
  button->setAccessibilityIdentifier("appleSignInButton");
  // The target captures only a weak pointer, so the button does not keep the screen alive; a press
  // after the screen is gone does nothing.
  std::weak_ptr<Object> weakSelf = weak_from_this();
  button->addTarget(shared_from_this(), "handleSignInWithApple", platform::ui::ControlEvent::touchUpInside,
                    [weakSelf](Object*) {
                      if (auto self = std::static_pointer_cast<BrandVC>(weakSelf.lock()))
                        self->handleSignInWithApple();
                    });
  stack->addArrangedSubview(std::move(button));
}

void BrandVC::viewWillAppear(bool animated) {
  ScreenBase::viewWillAppear(animated);
  // Added on every appearance and kept while the screen lives, as the screen always has.
  std::weak_ptr<Object> weakSelf = weak_from_this();
  // Wraps a member handler so that a notification arriving after the screen is gone is ignored.
  auto forSelf = [weakSelf](void (BrandVC::*method)(const platform::Notification&)) {
    return [weakSelf, method](const platform::Notification& notification) {
      if (auto self = std::static_pointer_cast<BrandVC>(weakSelf.lock())) (self.get()->*method)(notification);
    };
  };
  auto& center = platform::NotificationCenter::defaultCenter();
  observers_.push_back(center.addObserver(kSpeechRecognitionActivationNotification,
                                          forSelf(&BrandVC::notificationForSpeechRecognitionActivation)));
  observers_.push_back(
      center.addObserver(kTextToSpeechForNumbersNotification, forSelf(&BrandVC::textToSpeechForNumbers)));
  // Posted only once both observers are in place.
  postSpeechRecognitionActivation(true);
}

bool BrandVC::isLoginStillValid() {
  // No first-sign-in flag, or a false one, means a sign-in is needed whatever the stamp says.
  if (!defaults.contains(kIsFirstTimeLoginDone) || !defaults.boolValue(kIsFirstTimeLoginDone)) return false;
  const auto stamp = defaults.object(kTimeStamp);
  if (!stamp || !stamp->integer()) return false;
  const double seconds = platform::Date::now().secondsSince1970 - static_cast<double>(*stamp->integer());
  // Whole days, truncated. A stamp 30.9 days old gives 30 and is valid. At 31.2 days it gives 31,
  // which is invalid while the flag is kept. At 40.5 days it gives 40: invalid, and the flag is
  // cleared.
  const auto days = static_cast<std::int64_t>(std::trunc(seconds / kSecondsPerDay));
  platform::console::writeLine(std::to_string(days));
  if (days >= 32) defaults.set(kIsFirstTimeLoginDone, PropertyList(false));
  return days < 31;
}

bool BrandVC::isOnline() const {
  return platform::net::NetworkMonitor().isReachable();
}

void BrandVC::getStarted(Object*) {
  const bool valid = isLoginStillValid();
  const bool online = isOnline();
  // Invalid and online leads to a sign-in; invalid and offline to a warning; valid and online to a
  // background renewal; valid and offline straight home.
  if (!valid && online) {
    signInIfOnline();
  } else if (!valid) {
    warnNoInternet();
  } else if (online) {
    renewSignIn();
  } else {
    goHomeWithoutSignIn();
  }
}

void BrandVC::warnNoInternet() {
  CustomAlertManager manager;
  manager.delegator = sharedAs<ViewController>();
  manager.alertContent = platform::ui::localizedText("noInternetMessage");
  manager.showWarningAlert();
}

void BrandVC::goHomeWithoutSignIn() {
  // The shared speech controller is fetched for the call's side effect; its result is not used.
  sharedSpeechController();
  performSegue(kGoHome, this);
}

void BrandVC::signInIfOnline() {
  std::weak_ptr<Object> weakSelf = weak_from_this();
  // The callback holds only a weak pointer, so an answer for a closed screen is dropped.
  SignIn::shared().signIn(*this, [weakSelf](SignInResult result) {
    auto self = std::static_pointer_cast<BrandVC>(weakSelf.lock());
    if (self) self->signInAnswered(result);
  });
}

void BrandVC::renewSignIn() {
  // The queued task holds the screen strongly until it runs; the sign-in callback inside it holds
  // only a weak pointer.
  auto self = sharedAs<BrandVC>();
  renewalQueue().submit([self] {
    std::weak_ptr<BrandVC> weakSelf = self;
    SignIn::shared().signIn(*self, [weakSelf](SignInResult result) {
      if (auto screen = weakSelf.lock()) screen->renewalCompleted(result);
    });
  });
}

void BrandVC::signInCompleted(bool signedIn) {
  std::weak_ptr<Object> weakSelf = weak_from_this();
  platform::async([weakSelf, signedIn] {
    auto self = std::static_pointer_cast<BrandVC>(weakSelf.lock());
    // A failed sign-in does nothing here: no warning, and the overlay is not hidden.
    if (self && signedIn) self->recordSignInAndProceed();
  });
}

void BrandVC::signInAnswered(SignInResult result) {
  takeAnswer(result, &BrandVC::warnNoInternet);
}

void BrandVC::renewalCompleted(SignInResult result) {
  takeAnswer(result, &BrandVC::goHomeWithoutSignIn);
}

void BrandVC::takeAnswer(SignInResult result, void (BrandVC::*offline)()) {
  // Every result other than out of reach ends here, and only signedIn counts as success.
  if (result != SignInResult::providerOutOfReach) {
    signInCompleted(result == SignInResult::signedIn);
    return;
  }
  std::weak_ptr<Object> weakSelf = weak_from_this();
  // The member pointer carries the road to take when the provider is out of reach: a warning for a
  // first sign-in, or home for a renewal.
  platform::async([weakSelf, offline] {
    auto self = std::static_pointer_cast<BrandVC>(weakSelf.lock());
    // A second press of the start button may bring a second answer: only the screen on top moves on.
    if (!self) return;
    auto* navigation = self->navigationController();
    if (!navigation || navigation->topViewController() == self.get()) (self.get()->*offline)();
  });
}

void BrandVC::recordSignInAndProceed() {
  defaults.set(kTimeStamp,
               PropertyList(static_cast<std::int64_t>(std::trunc(platform::Date::now().secondsSince1970))));
  defaults.set(kIsFirstTimeLoginDone, PropertyList(true));
  sharedSpeechController();
  platform::ui::ProgressOverlay::hide(view(), true);
  // A second press of the start button may bring a second answer: only the screen on top moves on.
  auto* navigation = navigationController();
  if (navigation && navigation->topViewController() != this) return;
  // Accepted conditions of use lead home; otherwise the conditions screen comes first.
  performSegue(AppDelegate::shared().isConditionsOfUseAccepted() ? kGoHome : kGoConditionsOfUse, this);
}

void BrandVC::ConditionLink(Object*) {
  openLegalPage(kConditionsPath);
}
void BrandVC::PrivacyLink(Object*) {
  openLegalPage(kPrivacyPath);
}
void BrandVC::ImprintLink(Object*) {
  openLegalPage(kImprintPath);
}

void BrandVC::openLegalPage(const std::string& path) {
  const std::string host = platform::Bundle::main().infoString(kLegalPageHostKey).value_or("");
  // The host comes from the bundle's info under kLegalPageHostKey and the path from the constants.
  platform::ui::Application::shared().openURL("https://" + host + path);
}

void BrandVC::handleSignInWithApple() {
  // A true stored flag skips the authorization request and goes straight to the start road.
  if (defaults.boolValue(kAppleLogin)) {
    defaults.set(kAppleLogin, PropertyList(true));
    getStarted(nullptr);
    return;
  }
  using platform::auth::AppleIDScope;
  auto controller = platform::auth::AuthorizationController::make(
      {platform::auth::AppleIDRequest{{AppleIDScope::email, AppleIDScope::fullName}}});
  auto self = sharedAs<BrandVC>();
  // This screen is both the delegate and the presentation provider; the request ends in
  // authorizationDidComplete or authorizationDidFail.
  controller->setDelegate(std::static_pointer_cast<platform::auth::AuthorizationControllerDelegate>(self));
  controller->setPresentationContextProvider(
      std::static_pointer_cast<platform::auth::AuthorizationPresentationContextProvider>(self));
  controller->performRequests();
}

platform::ui::Window* BrandVC::presentationAnchor(platform::auth::AuthorizationController&) {
  // The flag is cleared when the sheet is shown and is set true again only by a completed
  // authorization.
  defaults.set(kAppleLogin, PropertyList(false));
  return dynamic_cast<platform::ui::Window*>(&view().root());
}

void BrandVC::authorizationDidComplete(platform::auth::AuthorizationController&,
                                       const platform::auth::AppleIDCredential& credential) {
  userId = credential.user;
  // Absent name parts and an absent e-mail become empty strings.
  firstName = credential.fullName ? credential.fullName->givenName.value_or("") : "";
  lastName = credential.fullName ? credential.fullName->familyName.value_or("") : "";
  email = credential.email.value_or("");
  if (credential.identityToken) platform::console::writeLine(*credential.identityToken);
  // Setting the flag before getStarted means a later press of this button skips the request.
  defaults.set(kAppleLogin, PropertyList(true));
  getStarted(nullptr);
}

void BrandVC::authorizationDidFail(platform::auth::AuthorizationController&, const platform::Error& error) {
  defaults.set(kAppleLogin, PropertyList(false));
  platform::console::writeLine(error.description());
}

void BrandVC::notificationForSpeechRecognitionActivation(const platform::Notification& notification) {
  // Ignored with empty user info or no network. Only the key's presence and type gate the rest, so
  // a false value passes and switches recognition off.
  if (notification.userInfo.empty() || !isOnline()) return;
  auto active = notification.userInfo.find(kIsActive);
  if (active == notification.userInfo.end() || !active->second.boolean()) return;
  auto& speech = sharedSpeechController();
  speech.isActivate = *active->second.boolean();
  speech.delegate = sharedAs<BrandVC>();
  loadSpeechKeys();
}

void BrandVC::textToSpeechForNumbers(const platform::Notification& notification) {
  auto data = notification.userInfo.find("data");
  if (data != notification.userInfo.end() && data->second.string()) digitsOnlyInt(*data->second.string());
}

bool BrandVC::speechRecognized(const std::string& word, const std::string& text) {
  const auto phrase = HeardWord::recognize(word, text);
  if (!phrase) return false;
  if (phrase->mentions("start", "started")) {
    // Latched: only the first start command runs the start road, and nothing here resets it.
    if (!isStartedNavigating) {
      isStartedNavigating = true;
      getStarted(nullptr);
    }
  } else if (phrase->mentions("condition")) {
    openLegalPage(kConditionsPath);
  } else if (phrase->mentions("privacy")) {
    openLegalPage(kPrivacyPath);
  } else if (phrase->mentions("imprint")) {
    openLegalPage(kImprintPath);
  } else if (phrase->mentions("enter", "return", "hide")) {
    // Words of other screens: nothing to do here.
  } else if (phrase->mentions("activate")) {
    postSpeechRecognitionActivation(true);
  } else if (phrase->mentions("deactivate")) {
    postSpeechRecognitionActivation(false);
  }
  // Every word, matched or not, returns false.
  return false;
}

}  // namespace ftq
