#pragma once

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
#include "platform/ui/button.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"

namespace ftq {

class TargetCell;

// What a target row tells its screen: a field was selected, a row's field ended editing.
class TextfielOfTargetCellDelegate {
 public:
  virtual ~TextfielOfTargetCellDelegate() = default;
  virtual void textFieldSelected(platform::ui::TextField& field) = 0;
  virtual void editingFinished(TargetCell& cell) = 0;
};

// A row of the older target screen: the target's caption and the field its name is typed into.
class TargetCell : public platform::ui::TableViewCell {
 public:
  static void registerClass();

  std::weak_ptr<TextfielOfTargetCellDelegate> delegate;
  std::weak_ptr<platform::ui::Label> uiTargetLabel;
  std::weak_ptr<platform::ui::TextField> uiTargetNameTextField;
  std::optional<int> index;  // the cell's row

  void awakeFromNib() override;
  void selectTextField(platform::ui::Object* sender);
  void finishedEditOnTextField(platform::ui::Object* sender);
};

// A collection-view form of the target row, with the outlets of the current row cell and the growth-stage
// fields; kept for the storyboards, no screen dequeues it.
class NamingTargetCollCell : public platform::ui::CollectionViewCell {
 public:
  static void registerClass();

  explicit NamingTargetCollCell(platform::ui::Rect frame = {});

  std::weak_ptr<platform::ui::ScrollView> scrollViewObject;
  std::weak_ptr<platform::ui::Button> partRatedButton, assessmentUnitButton, assessmentTypeButton,
      assessGroupButton, cropTargetButton, cropTargetListButton;
  std::weak_ptr<platform::ui::TextField> maj1TextField, max1TextField, min1TextField, maj2TextField,
      min2TextField, max2TextField, assessmentTypeField, partRatedField, subSampleField;
};

// The older third step of the wizard: one name field per target, then the assessment is built from the
// names and the counts (or, in a change of targets, rebuilt) and the plot table opens. Nothing leads to it;
// it stays instantiable from the storyboards.
class NamingOfTargetVC : public ScreenBase,
                         public platform::ui::TableViewDataSource,
                         public platform::ui::TextFieldDelegate,
                         public CustomAlertDelegate,
                         public SpeechControllerDelegate,
                         public TextfielOfTargetCellDelegate {
 public:
  static constexpr const char* kGoPlotTable = "goTreatmentTableVC";
  static constexpr const char* kRowIdentifier = "TargetCell";
  static constexpr double kBuildDelay = 2.0;
  static constexpr double kRearmDelay = 1.0;
  static constexpr double kExtraContentHeight = 150;
  static constexpr double kHighlightWidth = 3;

  static void registerClass();

  // Outlets.
  std::weak_ptr<platform::ui::TableView> uiTargetTable;
  std::weak_ptr<platform::ui::Button> uiNextBtn, uiBackBtn, uiMenuBtn;

  // State.
  int selectIndex = 0;
  int deSelectIndex = 0;
  bool isTargetSelect = true;
  std::vector<std::string> targetName;
  std::optional<platform::ui::Rect> cellRect;
  std::shared_ptr<Assessment> assessment;
  std::vector<std::shared_ptr<TargetName>> sortedTargetNames;
  int targetCount = 5;

  // Inputs.
  std::optional<AssessmentCreatingData> assessmentCreatingData;
  std::shared_ptr<Assessment> selectedAssessment;
  bool changeMode = false;
  bool duplicateModeChange = false;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void prepare(platform::ui::StoryboardSegue& segue, platform::ui::Object* sender) override;

  // Actions.
  void confirmAllTargetName(platform::ui::Object* sender);
  void clickMainMeunBtn(platform::ui::Object* sender);
  void clickBackBtn(platform::ui::Object* sender);
  void keyboardWillShow(const platform::Notification& notification);

  // Building.
  // The assessment built from the rows, or rebuilt in a change of targets; none when it could not be.
  std::shared_ptr<Assessment> createAssessment();
  std::shared_ptr<Assessment> rebuildAssessment();
  // Hides the overlay and opens the plot table with the built assessment (a warning when none was built).
  void showAssessmentTable();

  // Rows.
  int numberOfRows(platform::ui::TableView& table, int section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                          platform::ui::IndexPath path) override;

  // Row fields.
  std::optional<bool> shouldChangeCharactersInRange(platform::ui::TextField& field,
                                                    platform::ui::TextRange range,
                                                    const std::string& replacement) override;
  std::optional<bool> shouldReturn(platform::ui::TextField& field) override;
  void textFieldSelected(platform::ui::TextField& field) override;
  void editingFinished(TargetCell& cell) override;

  bool didClickYes() override;
  bool speechRecognized(const std::string& word, const std::string& text) override;
  void handleVoiceCommand() override {}

 private:
  TargetCell* visibleRow(int row) const;
  void highlightRow(int row);
  void unhighlightRow(int row);
  void moveSelection(int step);
  void rearmVoiceControl();

  platform::ObserverToken keyboardObserver_;
};

}  // namespace ftq
