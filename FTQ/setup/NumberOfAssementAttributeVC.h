#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FTQ/app/entities.h"
#include "FTQ/kit/CustomAlertDelegate.h"
#include "FTQ/kit/appearance/VRDControls.h"
#include "FTQ/setup/AssessmentCreatingData.h"
#include "FTQ/shell/ScreenBase.h"
#include "FTQ/shell/SpeechController.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/text_field.h"

namespace ftq {

// The second screen of the set-up wizard: the numbers of treatments, replications and targets, typed on a
// number pad into the selected count. Entered for a new assessment, a duplicate with changes (the source's
// counts shown) or a change of targets (only the number of targets can change).
class NumberOfAssementAttributeVC : public ScreenBase,
                                    public platform::ui::TextFieldDelegate,
                                    public CustomAlertDelegate,
                                    public SpeechControllerDelegate {
 public:
  static constexpr const char* kGoTargets = "goNamingOfTargetVCNew";
  // One past the targets count: nothing is selected.
  static constexpr int kNothingSelected = 3;

  static void registerClass();

  std::weak_ptr<platform::ui::Label> uiTreatmentCountLabel;
  std::weak_ptr<platform::ui::Label> uiRepetitionCountLabel;
  std::weak_ptr<platform::ui::Label> uiTargetCountLabel;
  std::weak_ptr<VRDLabel> uiTitleLabel;
  std::vector<std::shared_ptr<platform::ui::Button>> uiNumBtn;

  // Inputs, set by the opening screen.
  bool changeMode = false;
  std::optional<AssessmentCreatingData> assessment;
  std::shared_ptr<Assessment> selectedAssessment;
  bool duplicateModeChange = false;

  bool newEdit = true;
  std::vector<std::shared_ptr<platform::ui::Label>> labelCollection;
  int selectIndex = 0;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void prepare(platform::ui::StoryboardSegue& segue, platform::ui::Object* sender) override;

  // Actions.
  void selectLabel(platform::ui::Object* sender);
  void clickNumber(platform::ui::Object* sender);
  void clickNext(platform::ui::Object* sender);
  void clickPrev(platform::ui::Object* sender);
  void confirm(platform::ui::Object* sender);
  void backToBeforePage(platform::ui::Object* sender);

  std::optional<bool> shouldChangeCharactersInRange(platform::ui::TextField& field,
                                                    platform::ui::TextRange range,
                                                    const std::string& replacement) override;
  bool didClickYes() override;
  bool speechRecognized(const std::string& word, const std::string& text) override;
  void handleVoiceCommand() override {}

  void setupLabels();
  void highlightSelectedLabel();
  bool areCountsValid() const;
  void confirmCounts();
  void proceedToTargets();
  void rearmVoiceControl();
  void enterSpokenNumber(const std::string& text);

 private:
  platform::ui::Label* selectedLabel() const;
  void select(int position);
};

}  // namespace ftq
