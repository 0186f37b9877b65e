#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FTQ/app/entities.h"
#include "FTQ/kit/CustomAlertDelegate.h"
#include "FTQ/setup/AssessmentCreatingData.h"
#include "FTQ/shell/ScreenBase.h"
#include "FTQ/shell/SpeechController.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/geometry.h"
#include "platform/ui/text_field.h"

namespace ftq {

class HeardWord;
class TargetCell;

// What a target row tells its screen: a field was selected, a row's field ended editing.
class TextfielOfTargetCellDelegate {
 public:
  virtual ~TextfielOfTargetCellDelegate() = default;
  virtual void textFieldSelected(platform::ui::TextField& field) = 0;
  virtual void editingFinished(TargetCell& cell) = 0;
};

// The wizard's target step, in either of its forms (one name per target, or one definition per target):
// it takes the assessment under construction from the counts screen, builds the assessment from its rows
// (or, in a change of targets, rebuilds the stored one) behind the "creating.." overlay, opens the plot
// table with what it built, and answers the same navigation, question and confirmation voice commands.
// What a form does with its rows, how it confirms and what it builds is its own.
class TargetStepScreen : public ScreenBase,
                         public CustomAlertDelegate,
                         public SpeechControllerDelegate,
                         public TextfielOfTargetCellDelegate {
 public:
  static constexpr const char* kGoPlotTable = "goTreatmentTableVC";
  static constexpr double kBuildDelay = 2.0;
  static constexpr double kRearmDelay = 1.0;

  // Inputs, set before the view loads.
  std::optional<AssessmentCreatingData> assessmentCreatingData;
  std::shared_ptr<Assessment> selectedAssessment;
  bool changeMode = false;
  bool duplicateModeChange = false;

  // One text per row.
  std::vector<std::string> targetName;
  // The assessment built or rebuilt, handed to the plot table.
  std::shared_ptr<Assessment> assessment;

  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void prepare(platform::ui::StoryboardSegue& segue, platform::ui::Object* sender) override;

  // Actions.
  virtual void confirmAllTargetName(platform::ui::Object* sender) = 0;
  void clickMainMeunBtn(platform::ui::Object* sender);
  void clickBackBtn(platform::ui::Object* sender);

  // The assessment built from the rows, or rebuilt in a change of targets; none when it could not be.
  virtual std::shared_ptr<Assessment> createAssessment() = 0;
  virtual std::shared_ptr<Assessment> rebuildAssessment() = 0;
  // A plot layout left under a new assessment's key title is nobody's and is removed before the build, so
  // the new assessment starts from its own plots. False when the settings file cannot take the removal.
  bool leftoverLayoutCleared() const;
  // Hides the overlay and opens the plot table with the built assessment; when none was built, says why
  // (`storageFull`: the device could not store it or clear a leftover layout; else a warning).
  void showAssessmentTable(bool storageFull);

  // The yes to the build question: the overlay, and kBuildDelay later the build (or rebuild), then the
  // plot table.
  bool didClickYes() override;

  // The commands both forms take, in this order: back, yes, no; then the form's row commands; activate and
  // deactivate; the main menu; confirmation; anything else goes to the form. Every command acts at once.
  bool speechRecognized(const std::string& word, const std::string& text) final;
  void handleVoiceCommand() override {}

  // The rows the record asks for: its target count; none without a record.
  int rowCount() const;

 protected:
  // Registers a form under `name` with the actions every form's scene connects.
  template <class Screen>
  static platform::ui::ClassRegistration<Screen> registerForm(const std::string& name) {
    auto registration = platform::ui::registerClass<Screen>(name, "ScreenBase");
    registration.action("confirmAllTargetName:", &Screen::confirmAllTargetName)
        .action("clickMainMeunBtn:", &Screen::clickMainMeunBtn)
        .action("clickBackBtn:", &Screen::clickBackBtn);
    return registration;
  }

  // Calls `handler` on this screen for every `notification` until the screen disappears; observing a name
  // again replaces the earlier observer.
  template <class Screen>
  void observeUntilDisappearing(const std::string& notification,
                                void (Screen::*handler)(const platform::Notification&)) {
    std::weak_ptr<Screen> screen = sharedAs<Screen>();
    observers_[notification] = platform::NotificationCenter::defaultCenter().addObserver(
        notification, [screen, handler](const platform::Notification& posted) {
          if (auto self = screen.lock()) ((*self).*handler)(posted);
        });
  }

  // The answer to a command that moves or edits the selected row (previous, next, clear, delete); none for
  // any other word.
  virtual std::optional<bool> rowCommand(const HeardWord& heard) = 0;
  // Whether the word asks to confirm the rows.
  virtual bool asksToConfirm(const HeardWord& heard) const = 0;
  // A word that is no command, with the whole recognised text.
  virtual void otherWords(const HeardWord& heard, const std::string& text);
  // Makes this screen the voice-command controller's delegate again, kRearmDelay from now.
  void rearmVoiceControl();

  // `name` becomes the name of `row`; nothing for a row the screen does not have.
  void setTargetName(int row, const std::string& name);
  // The control's frame in the screen's view.
  platform::ui::Rect frameInView(const platform::ui::View& control);
  // The application's short warning over this screen, closing by itself.
  void showWarning(const std::string& content);

 private:
  std::map<std::string, platform::ObserverToken, std::less<>> observers_;
};

// Applies an edit to `field` as typed, upper-cased; nothing when the range does not fit its text.
void typeUpperCased(platform::ui::TextField& field, platform::ui::TextRange range,
                    const std::string& replacement);

}  // namespace ftq
