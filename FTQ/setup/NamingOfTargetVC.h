#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FTQ/app/entities.h"
#include "FTQ/setup/TargetStepScreen.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/button.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"

namespace ftq {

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
class NamingOfTargetVC : public TargetStepScreen,
                         public platform::ui::TableViewDataSource,
                         public platform::ui::TextFieldDelegate {
 public:
  static constexpr const char* kRowIdentifier = "TargetCell";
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
  std::optional<platform::ui::Rect> cellRect;
  std::vector<std::shared_ptr<TargetName>> sortedTargetNames;
  int targetCount = 5;

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;

  // Actions.
  void confirmAllTargetName(platform::ui::Object* sender) override;
  void keyboardWillShow(const platform::Notification& notification);

  // Building: a new assessment from the names, or the selected one rebuilt with them.
  std::shared_ptr<Assessment> createAssessment() override;
  std::shared_ptr<Assessment> rebuildAssessment() override;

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

 protected:
  std::optional<bool> rowCommand(const HeardWord& heard) override;
  // The word holds the confirmation word somewhere in it.
  bool asksToConfirm(const HeardWord& heard) const override;
  // Dictation into the selected row while a row is selected.
  void otherWords(const HeardWord& heard, const std::string& text) override;

 private:
  TargetCell* visibleRow(int row) const;
  std::shared_ptr<platform::ui::TextField> selectedField() const;
  void highlightRow(int row);
  void unhighlightRow(int row);
  void moveSelection(int step);
};

}  // namespace ftq
