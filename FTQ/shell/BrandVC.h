#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FTQ/kit/CustomAlertDelegate.h"
#include "FTQ/shell/ScreenBase.h"
#include "FTQ/shell/SignIn.h"
#include "FTQ/shell/SpeechController.h"
#include "platform/auth/apple_id.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/worker_queue.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/stack_view.h"

namespace ftq {

// The start screen: the product's title, the start button, three information lines, the version, the
// legal links and the Sign in with Apple button. The start button lets the user in: a sign-in younger than
// 31 days passes (renewed in the background when the network is there; home at once, as offline, when the
// renewal cannot reach the provider), an older one needs the corporate sign-in, which needs the network (a
// provider out of reach is told as no network is); then the conditions of use (once per version) or the
// home screen.
class BrandVC : public ScreenBase,
                public CustomAlertDelegate,
                public SpeechControllerDelegate,
                public platform::auth::AuthorizationControllerDelegate,
                public platform::auth::AuthorizationPresentationContextProvider {
 public:
  static constexpr const char* kTitle = "Fern Tilt Quillmark";
  // Where the title's initials stand, in UTF-16 units.
  static constexpr std::array<int, 3> kTitleInitials{0, 5, 10};
  static constexpr const char* kLegalPageHostKey = "FTQLegalPageHost";
  static constexpr const char* kConditionsPath = "/conditions-of-use";
  static constexpr const char* kPrivacyPath = "/privacy-statement-app";
  static constexpr const char* kImprintPath = "/imprint";
  static constexpr double kSecondsPerDay = 86400;

  static void registerClass();
  // The queue on which a still-valid sign-in is renewed, away from the screens.
  static platform::WorkerQueue& renewalQueue();

  // Every start screen starts the dark theme.
  BrandVC();

  std::weak_ptr<platform::ui::ImageView> LogoImage;
  std::weak_ptr<platform::ui::Button> StartButton;
  std::weak_ptr<platform::ui::Label> TitleLabel;
  std::weak_ptr<platform::ui::Label> lblVersionNumber;
  std::weak_ptr<platform::ui::Label> line1;
  std::weak_ptr<platform::ui::Label> line2;
  std::weak_ptr<platform::ui::Label> line3;
  std::string voiceTaskName;
  // Set once a voice command has started the start road.
  bool isStartedNavigating = false;
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  std::weak_ptr<platform::ui::StackView> AppleSignInBtn;
  // The last Apple ID credential.
  std::string userId;
  std::string firstName;
  std::string lastName;
  std::string email;
  std::string emailId;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // The start road.
  void getStarted(platform::ui::Object* sender);
  // Valid when the last sign-in is less than 31 whole days old; 32 days or more also clear the flag.
  bool isLoginStillValid();
  bool isOnline() const;
  void signInIfOnline();
  void renewSignIn();
  // Any thread: the result moves to the main queue.
  void signInCompleted(bool signedIn);
  // Any thread: the answer of a sign-in the person needs (no valid one) moves to the main queue, where a
  // provider out of reach is told as the device being offline is.
  void signInAnswered(SignInResult result);
  // Any thread: the renewal's result moves to the main queue, where a provider out of reach lets the
  // person in as the device being offline does.
  void renewalCompleted(SignInResult result);
  // Home without a sign-in, a new time stamp or the conditions of use: a valid sign-in without reach.
  void goHomeWithoutSignIn();
  // A sign-in is needed and cannot be had without the network: the warning says to connect.
  void warnNoInternet();
  void recordSignInAndProceed();

  // The legal pages, in the system's browser.
  void ConditionLink(platform::ui::Object* sender);
  void PrivacyLink(platform::ui::Object* sender);
  void ImprintLink(platform::ui::Object* sender);
  void openLegalPage(const std::string& path);

  // Sign in with Apple: a gate in front of the start road.
  void handleSignInWithApple();
  platform::ui::Window* presentationAnchor(platform::auth::AuthorizationController& controller) override;
  void authorizationDidComplete(platform::auth::AuthorizationController& controller,
                                const platform::auth::AppleIDCredential& credential) override;
  void authorizationDidFail(platform::auth::AuthorizationController& controller,
                            const platform::Error& error) override;

  // Observers of the voice feature.
  void notificationForSpeechRecognitionActivation(const platform::Notification& notification);
  void textToSpeechForNumbers(const platform::Notification& notification);

  bool speechRecognized(const std::string& word, const std::string& text) override;
  void handleVoiceCommand() override {}
  bool didClickYes() override { return true; }

 private:
  // A sign-in's answer, on any thread: a provider out of reach is taken as the device being offline, and
  // `offline` is what the start road does then.
  void takeAnswer(SignInResult result, void (BrandVC::*offline)());
  void styleStartButtonAndTitle();
  void addAppleSignInButton();

  std::vector<platform::ObserverToken> observers_;
};

}  // namespace ftq
