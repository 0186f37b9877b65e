/*
 * Drives AuthorizationController requests through SignInHost's Apple ID presenter, which the
 * fixture replaces with one that stores each prompt so a test can answer, cancel or fail it by
 * hand and then run the main queue for the delegate's callbacks to arrive. RecordingDelegate
 * serves as both delegate and presentation context provider, logging every callback in order and
 * keeping the last credential or error. The tests check the callback order, how requested scopes
 * filter name and email, how refusals map to error codes, that a late second answer is ignored, a
 * missing presenter, and weak holding of the delegate.
 */
#include "platform/auth/apple_id.h"

#include <gtest/gtest.h>

#include "platform/auth/jwt.h"
#include "platform/auth/sign_in_host.h"
#include "platform/foundation/console.h"
#include "platform/foundation/main_queue.h"
#include "support/fresh_container.h"

using namespace platform::auth;

namespace {

// One object fills both roles so that the anchor request and the outcome land in a single ordered
// events list.
class RecordingDelegate : public AuthorizationControllerDelegate,
                          public AuthorizationPresentationContextProvider {
 public:
  void authorizationDidComplete(AuthorizationController&, const AppleIDCredential& credential) override {
    events.push_back("complete");
    this->credential = credential;
  }
  void authorizationDidFail(AuthorizationController&, const platform::Error& error) override {
    events.push_back("fail");
    this->error = error;
  }
  platform::ui::Window* presentationAnchor(AuthorizationController&) override {
    events.push_back("anchor");
    // The null anchor still lets the request go on: the first test sees "asked" after "anchor".
    return nullptr;
  }

  std::vector<std::string> events;
  std::optional<AppleIDCredential> credential;
  std::optional<platform::Error> error;
};

class AppleIDTest : public ::testing::Test {
 protected:
  AppleIDTest() {
    SignInHost::shared().reset();
    // The presenter writes "asked" into the delegate's own list, so its call is ordered against
    // the delegate's callbacks; the prompt is kept for the test to answer later.
    SignInHost::shared().setAppleIDPresenter([this](AppleIDPrompt prompt) {
      delegate_->events.push_back("asked");
      prompts_.push_back(std::move(prompt));
    });
  }
  // Clears the presenter that captured this fixture, so the shared host does not call into a
  // destroyed test.
  ~AppleIDTest() override { SignInHost::shared().reset(); }

  // Performs a request the way a screen does: the controller is not kept by the caller.
  void perform(std::vector<AppleIDScope> scopes) {
    auto controller = AuthorizationController::make({AppleIDRequest{std::move(scopes)}});
    controller->setDelegate(delegate_);
    controller->setPresentationContextProvider(delegate_);
    controller->performRequests();
    // Tests read prompts_[0] right after perform, so the presentation must have run on the main
    // queue by then.
    platform::MainQueue::shared().runUntilIdle();
  }

  FreshContainer container_;
  std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
  std::vector<AppleIDPrompt> prompts_;
};

TEST_F(AppleIDTest, AnswerReachesTheDelegateWithWhatWasAskedFor) {
  perform({AppleIDScope::email, AppleIDScope::fullName});
  ASSERT_EQ(prompts_.size(), 1u);
  EXPECT_EQ(prompts_[0].requestedScopes(), (std::vector{AppleIDScope::email, AppleIDScope::fullName}));

  prompts_[0].answer({.user = "001234.abcdef",
                      .fullName = PersonNameComponents{"Ada", "Quill"},
                      .email = "ada@mail.example"});
  // The answer reaches the delegate only through the main queue, so nothing is recorded until it
  // runs.
  platform::MainQueue::shared().runUntilIdle();

  EXPECT_EQ(delegate_->events, (std::vector<std::string>{"anchor", "asked", "complete"}));
  ASSERT_TRUE(delegate_->credential);
  EXPECT_EQ(delegate_->credential->user, "001234.abcdef");
  EXPECT_EQ(delegate_->credential->fullName, (PersonNameComponents{"Ada", "Quill"}));
  EXPECT_EQ(delegate_->credential->email, "ada@mail.example");
  ASSERT_TRUE(delegate_->credential->identityToken);
  // The identity token decodes as a JWT whose "sub" claim carries the answered user.
  auto token = JWT::decode(*delegate_->credential->identityToken);
  ASSERT_TRUE(token);
  EXPECT_EQ(token->claim("sub")->text(), "001234.abcdef");
}

TEST_F(AppleIDTest, NameAndEmailNobodyAskedForAreDropped) {
  // No scopes asked for, so the name and email in the answer below must not reach the credential.
  perform({});
  prompts_.at(0).answer(
      {.user = "001234.abcdef", .fullName = PersonNameComponents{"Ada", "Quill"}, .email = "a@b.example"});
  platform::MainQueue::shared().runUntilIdle();
  ASSERT_TRUE(delegate_->credential);
  EXPECT_FALSE(delegate_->credential->fullName);
  EXPECT_FALSE(delegate_->credential->email);
  EXPECT_TRUE(delegate_->credential->authorizedScopes.empty());
}

TEST_F(AppleIDTest, RefusalsReachTheDelegateAsErrorsWithTheirCodes) {
  struct Case {
    const char* name;
    std::function<void(const AppleIDPrompt&)> answer;
    AppleIDErrorCode expected;
  };
  // Each case reuses one fixture; the error and prompts are cleared first so a previous case's
  // error cannot pass the check and at(0) is this case's prompt.
  for (const Case& c : std::vector<Case>{
           {"cancel", [](const AppleIDPrompt& prompt) { prompt.cancel(); }, AppleIDErrorCode::canceled},
           {"fail", [](const AppleIDPrompt& prompt) { prompt.fail("the host gave up"); },
            AppleIDErrorCode::failed},
           {"no user", [](const AppleIDPrompt& prompt) { prompt.answer({}); },
            AppleIDErrorCode::invalidResponse},
       }) {
    delegate_->error.reset();
    prompts_.clear();
    perform({AppleIDScope::email});
    c.answer(prompts_.at(0));
    platform::MainQueue::shared().runUntilIdle();
    ASSERT_TRUE(delegate_->error) << c.name;
    EXPECT_EQ(delegate_->error->domain, kAppleIDErrorDomain);
    EXPECT_EQ(delegate_->error->code, static_cast<int>(c.expected)) << c.name;
  }
  // None of the three refusals may leave a credential behind.
  EXPECT_FALSE(delegate_->credential);
}

TEST_F(AppleIDTest, OnlyTheFirstAnswerCounts) {
  perform({AppleIDScope::email});
  prompts_.at(0).cancel();
  // Comes after the cancel; the events below show it produces no "complete".
  prompts_.at(0).answer({.user = "late"});
  platform::MainQueue::shared().runUntilIdle();
  EXPECT_EQ(delegate_->events, (std::vector<std::string>{"anchor", "asked", "fail"}));
  EXPECT_TRUE(prompts_.at(0).isAnswered());
}

TEST_F(AppleIDTest, WithoutAHostTheRequestFails) {
  // An empty presenter makes the request fail within perform itself, with code failed and no
  // prompt to answer.
  SignInHost::shared().setAppleIDPresenter({});
  perform({AppleIDScope::email});
  ASSERT_TRUE(delegate_->error);
  EXPECT_EQ(delegate_->error->code, static_cast<int>(AppleIDErrorCode::failed));
}

// The controller holds its delegate weakly: a screen that has gone is not kept alive for the answer, and the
// answer then goes nowhere, without a word.
TEST_F(AppleIDTest, AnAnswerAfterTheDelegateIsGoneIsDroppedQuietly) {
  perform({AppleIDScope::email});
  std::weak_ptr<RecordingDelegate> gone = delegate_;
  delegate_.reset();
  // The fixture held the only owning pointer, so expiry here shows the controller keeps the
  // delegate only weakly.
  EXPECT_TRUE(gone.expired()) << "the controller keeps its delegate alive";
  platform::console::beginCapture();
  prompts_.at(0).answer({.user = "001234.abcdef"});
  platform::MainQueue::shared().runUntilIdle();
  // An empty capture shows the dropped answer logs nothing.
  EXPECT_TRUE(platform::console::endCapture().empty());
  // The prompt still counts as answered even though no delegate received it.
  EXPECT_TRUE(prompts_.at(0).isAnswered());
}

}  // namespace
