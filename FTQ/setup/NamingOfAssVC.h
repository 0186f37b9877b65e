#pragma once

#include <memory>
#include <optional>
#include <string>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/app/entities.h"
#include "FTQ/kit/CustomAlertDelegate.h"
#include "FTQ/setup/AssessmentCreatingData.h"
#include "FTQ/shell/ScreenBase.h"
#include "FTQ/shell/SpeechController.h"
#include "platform/ui/button.h"
#include "platform/ui/date_picker.h"
#include "platform/ui/text_field.h"

namespace ftq {

// The first screen of the set-up wizard: trial number, order, DAA and date of a new assessment, or the new
// name of a duplicate. A new assessment and a duplicate with changes go on to the counts screen; a plain
// duplicate is copied at once and the screen returns to the library.
class NamingOfAssVC : public ScreenBase,
                      public platform::ui::TextFieldDelegate,
                      public CustomAlertDelegate,
                      public SpeechControllerDelegate {
 public:
  static constexpr const char* kGoCounts = "goNumberOfAssementAttributeVC";
  static constexpr std::size_t kTrialNumberLength = 14;

  static void registerClass();

  std::weak_ptr<platform::ui::View> uiUpperborderView;
  std::weak_ptr<platform::ui::TextField> uiAssessTextField;
  std::weak_ptr<platform::ui::TextField> uiTrialNoTextField;
  std::weak_ptr<platform::ui::TextField> uiDateTextField;
  std::weak_ptr<platform::ui::TextField> uiDAAField;
  std::weak_ptr<platform::ui::Button> uiBackBtn;
  std::weak_ptr<platform::ui::Button> uiNextBtn;
  std::weak_ptr<platform::ui::Button> uiTodayBtn;
  std::shared_ptr<platform::ui::TextField> selectedTxt;

  // Inputs, set by the opening screen before the view loads.
  NamingOfAssState namingOfAssState = NamingOfAssState::createNewAssessment;
  std::shared_ptr<Assessment> selectedAssessment;
  bool typeOfDisplay = false;  // order, trial number and date locked (plain duplicate)

  std::optional<platform::Date> selectedDate;
  std::string toBeDuplicateAssID;

  AppDelegate& appDelegate() const { return AppDelegate::shared(); }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void prepare(platform::ui::StoryboardSegue& segue, platform::ui::Object* sender) override;

  // Actions.
  void clickNextBtn(platform::ui::Object* sender);
  void clickBackBtn(platform::ui::Object* sender);
  void choiceDate(platform::ui::Object* sender);
  void getTodayDate(platform::ui::Object* sender);
  void datePickerValueFormatter(platform::ui::Object* sender);

  // Text fields.
  void didBeginEditing(platform::ui::TextField& field) override;
  std::optional<bool> shouldChangeCharactersInRange(platform::ui::TextField& field,
                                                    platform::ui::TextRange range,
                                                    const std::string& replacement) override;
  std::optional<bool> shouldReturn(platform::ui::TextField& field) override;

  bool didClickYes() override;
  bool speechRecognized(const std::string& word, const std::string& text) override;
  void handleVoiceCommand() override {}

  void setupUI();
  void prefillForDuplicate();
  void setTodayDate();
  bool areMandatoryFieldsFilled() const;
  bool existsSameAssessmentID() const;
  void showNonApiFlowInfo();
  void applyPickedDate(platform::ui::DatePicker& picker);
  void confirmAssessmentName();
  void proceedAfterConfirmation();
  void duplicateWithoutChange();
  void enterSpokenNumber(const std::string& text);
  void rearmVoiceControl();

  // The confirmation's text: name, date and DAA on three lines.
  std::string confirmationText() const;

 private:
  std::string fieldText(const std::weak_ptr<platform::ui::TextField>& field) const;
  void showWarning(const std::string& key);
  void showDatePicker(platform::ui::TextField& field);
  void leave();
};

}  // namespace ftq
