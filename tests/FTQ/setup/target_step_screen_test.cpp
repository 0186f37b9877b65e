/*
 * Tests the shared target step of TargetStepScreen through NotingForm, a subclass that records
 * which of its own hooks the base class reaches. The first test feeds spoken words to
 * speechRecognized and checks three things: the answer, the order of hooks reached, and whether
 * the form left the stack. The second test checks that observeUntilDisappearing delivers
 * notifications only while the form is shown and alive. The last test checks how typeUpperCased
 * edits a text field at a UTF-16 range. Each form is pushed through WizardTest and the driver is
 * settled before any check.
 */
#include <gmock/gmock.h>

#include "FTQ/setup/TargetStepScreen.h"
#include "FTQ/shell/SpeechWords.h"
#include "platform/foundation/notification_center.h"
#include "wizard_fixture.h"

namespace ftq::testing {
namespace {

// A form of the target step that notes which of its own parts the shared step asks for.
class NotingForm : public TargetStepScreen {
 public:
  // Hooks in the order they were reached; each case compares the whole list, so order and repeats
  // both count.
  std::vector<std::string> noted;
  // Read while the form is alive; pingsTaken is read after the form is destroyed.
  int pings = 0;
  // Every ping the form took, readable after the form is gone.
  std::shared_ptr<int> pingsTaken = std::make_shared<int>(0);

  void confirmAllTargetName(platform::ui::Object*) override { noted.push_back("confirm"); }
  // Both builders return null, so nothing in these tests stores an assessment.
  std::shared_ptr<Assessment> createAssessment() override { return nullptr; }
  std::shared_ptr<Assessment> rebuildAssessment() override { return nullptr; }
  void textFieldSelected(platform::ui::TextField&) override {}
  void editingFinished(TargetCell&) override {}

  // The second test shows that calling this again replaces the earlier observer rather than adding
  // one.
  void observePings() { observeUntilDisappearing("ping", &NotingForm::ping); }
  void ping(const platform::Notification&) {
    ++pings;
    ++*pingsTaken;
  }

 protected:
  // Takes "next" as its own row command; sees every word the shared commands leave to it.
  std::optional<bool> rowCommand(const HeardWord& heard) override {
    noted.push_back("row");
    // Returning nullopt passes the word on. In the case table, "deactivate" and "activate" then
    // come out false with only "row" noted, while "next" answers true.
    if (heard.is("next")) return true;
    return std::nullopt;
  }
  // When this returns true, the case table shows confirmAllTargetName being reached after
  // rowCommand, with the answer false.
  bool asksToConfirm(const HeardWord& heard) const override { return heard.is("copy"); }
  void otherWords(const HeardWord&, const std::string& text) override { noted.push_back("other " + text); }
};

class TargetStep : public WizardTest {
 protected:
  std::shared_ptr<NotingForm> openForm() {
    auto form = std::make_shared<NotingForm>();
    push(form);
    return form;
  }
};

// The commands every form answers alike, and where its own row commands and other words come in.
TEST_F(TargetStep, SpokenWordsReachTheFormsOwnPartsOnlyAfterTheCommandsBothFormsShare) {
  // Maps command names to the spoken words the recogniser would deliver.
  const auto keys = loadSpeechKeys();
  ASSERT_TRUE(keys);
  struct Case {
    const char* command;  // nullptr: a word that is no command
    bool answer;
    std::vector<std::string> noted;
    bool leaves;
  };
  // "back", "yes" and "no" are answered before any hook is reached, and only "back" leaves the
  // form. The other words go through rowCommand first. The last case passes an empty word with
  // text "WEEDS", and that text reaches otherWords.
  const Case cases[] = {
      {"back", true, {}, true},
      {"yes", true, {}, false},
      {"no", false, {}, false},
      {"next", true, {"row"}, false},
      {"deactivate", false, {"row"}, false},
      {"activate", false, {"row"}, false},
      {"mainMenu", true, {"row"}, false},
      {"copy", false, {"row", "confirm"}, false},
      {nullptr, false, {"row", "other WEEDS"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command ? c.command : "a word that is no command");
    // With navigation null, push builds a fresh stack, so no form from an earlier case is below
    // this one.
    navigation.reset();
    auto form = openForm();
    const bool answer = c.command ? form->speechRecognized(speechWord(*keys, c.command), "WEEDS")
                                  : form->speechRecognized("", "WEEDS");
    driver.settle();
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(form->noted, c.noted);
    // True when the form is no longer on top of the stack.
    EXPECT_EQ(navigation->viewControllers().back() != form, c.leaves);
  }
}

TEST_F(TargetStep, AnObservedNotificationReachesTheFormOnceUntilItDisappears) {
  auto form = openForm();
  auto& center = platform::NotificationCenter::defaultCenter();
  form->observePings();
  center.post("ping");
  EXPECT_EQ(form->pings, 1);
  form->observePings();
  center.post("ping");
  EXPECT_EQ(form->pings, 2) << "observing again replaces the earlier observer";

  // Popping without animation and then settling makes the form disappear, which ends its
  // observation.
  navigation->popViewController(false);
  driver.settle();
  center.post("ping");
  EXPECT_EQ(form->pings, 2) << "nothing after the form disappeared";

  // Observes again, then drops the only owning pointer. The weak_ptr proves the form was
  // destroyed, and the copied pingsTaken shows the post did not reach it.
  form->observePings();
  const auto pingsTaken = form->pingsTaken;
  std::weak_ptr<NotingForm> gone = form;
  form.reset();
  ASSERT_TRUE(gone.expired());
  center.post("ping");
  EXPECT_EQ(*pingsTaken, 2) << "a form that is gone is not called";
}

// Ranges count UTF-16 units: "🌱" is two units, so location 2 falls after it. A range past the end,
// such as {3,0} or {1,5} on "AB", leaves the text unchanged. The "é" case shows the existing text
// comes out in capitals too.
TEST(TypingUpperCased, AppliesTheEditAtItsUtf16RangeInCapitalsAndNothingOutsideTheText) {
  struct Case {
    const char* text;
    platform::ui::TextRange range;
    const char* replacement;
    const char* shown;
  };
  const Case cases[] = {
      {"", {0, 0}, "ab", "AB"},    {"WEEDS", {5, 0}, "x", "WEEDSX"},
      {"ABC", {1, 1}, "z", "AZC"}, {"ABC", {0, 3}, "", ""},
      {"é", {1, 0}, "t", "ÉT"},    {"🌱", {2, 0}, "a", "🌱A"},  // two UTF-16 units before the edit
      {"AB", {3, 0}, "x", "AB"},   {"AB", {1, 5}, "x", "AB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " + " + c.replacement);
    platform::ui::TextField field;
    field.setText(c.text);
    typeUpperCased(field, c.range, c.replacement);
    EXPECT_EQ(field.text(), c.shown);
  }
}

}  // namespace
}  // namespace ftq::testing
