#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FTQ/app/entities.h"
#include "FTQ/setup/AssessmentCreatingData.h"
#include "FTQ/setup/AssetItemsCustom.h"
#include "FTQ/setup/NamingOfTargetVC.h"
#include "FTQ/setup/TargetRows.h"
#include "FTQ/setup/TargetStepScreen.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/layout_constraint.h"
#include "platform/ui/search_bar.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/toolbar.h"

namespace ftq {

// A row of the target table: the six list buttons and the subsample field.
class NamingTargetCell : public platform::ui::TableViewCell {
 public:
  static void registerClass();
  std::weak_ptr<platform::ui::Button> partRatedButton, assessmentUnitButton, assessmentTypeButton,
      assessGroupButton, cropTargetButton, cropTargetListButton;
  std::weak_ptr<platform::ui::TextField> subSampleField;
};

// A row of the growth-stage table: the row's crop and target codes and the two growth-stage triples.
class NamingTargetGS : public platform::ui::TableViewCell {
 public:
  static void registerClass();
  std::weak_ptr<platform::ui::Label> targetCropNameLabel, targetNameLabel;
  std::weak_ptr<platform::ui::TextField> maj1TextField, min1TextField, max1TextField, maj2TextField,
      min2TextField, max2TextField;
  void prepareForReuse() override;
};

// An entry of the drop-down list with its favourite star.
class DropDownCell : public platform::ui::TableViewCell {
 public:
  static void registerClass();
  std::weak_ptr<platform::ui::Button> favouriteButton;
  std::weak_ptr<platform::ui::Label> dropDownLabel;
};

// The drop-down component the screen holds; the lists are shown in the screen's own panel, so it draws
// nothing.
class DropDown {
 public:
  struct Shown {
    bool canBeDisplayed = false;
    double offscreenHeight = 0;
  };
  Shown show() { return {}; }
};

// The wizard's last screen: one row per target, each field picked from a list (with search and
// favourites) or typed, every change stored at once into the row's definition. Confirm checks the
// subsample counts and builds the assessment (or, in a change of targets, rebuilds it), then opens the
// plot table.
class NamingOfTargetVCNew : public TargetStepScreen,
                            public platform::ui::TableViewDataSource,
                            public platform::ui::TableViewDelegate,
                            public platform::ui::TextFieldDelegate,
                            public platform::ui::SearchBarDelegate {
 public:
  static constexpr int kRowLimit = 99;
  static constexpr double kShiftDistance = 70;
  static constexpr double kColumnHeadSize = 14;
  static constexpr double kSmallColumnHeadSize = 10;
  static constexpr double kGrowthStageButtonFontSize = 16;
  static constexpr double kTwoLineMinimumScale = 0.4;
  static constexpr double kOneLineMinimumScale = 0.5;
  static constexpr double kRowsBottomInset = 44;
  // The growth-stage OK button's width on the phones whose screen is this many pixels high.
  static constexpr double kNarrowOkButtonPhoneHeight = 1334;
  static constexpr double kNarrowOkButtonWidth = 80;

  static void registerClass();

  // Outlets.
  std::weak_ptr<platform::ui::LayoutConstraint> growthStageOkWidthConstraint;
  std::weak_ptr<platform::ui::View> growthStageView, dropDownView, searchBarView, customTargetView;
  std::weak_ptr<platform::ui::Button> growthStageOkbutton, growthStageButton, favouritesStarButton,
      addRowButton, customTargetTextButtom, nextButton, backButton;
  std::weak_ptr<platform::ui::Label> growthStageMax, growthStageMin, growthStageMaj, growthStageLabel,
      operatorLabel, assessmentDetailLabel, croptargetlabel, viewAssessmentGroupLabel, viewCroptargetLabel,
      viewAssessmentUnitLabel, viewMajLabel, viewMinLabel, viewMaxLabel, viewTargetLabel, searchBarViewTitle;
  std::weak_ptr<platform::ui::TableView> tabeleViewGrowthStage, dropDownTableView, tableViewObject;
  std::weak_ptr<platform::ui::TextField> customTargetTextField, assessmentTextField, operatorTextField;

  // State.
  std::vector<std::string> dropDownTableViewData;
  std::vector<std::string> assessmentGroupListData, assessmentTypeDataArray, assessmentUnitDataArray,
      partRatedDataArray;
  std::vector<std::string> filteredTableData;
  bool searching = false;
  std::shared_ptr<platform::ui::SearchBar> searchBar;
  std::weak_ptr<platform::ui::Button> selectedButton;
  std::optional<AssetItemsCustom> assessmentCustomObject;
  std::vector<AssetItemsCustom> assessmentDataArray;
  int selectedTableViewIndex = 0;
  std::weak_ptr<platform::ui::TextField> selectedTextField;
  std::optional<int> selectedButtonType;
  std::optional<std::string> selectedCropValue;
  double Keybaord_height = 0;
  TargetFavourites favourites;
  DropDown dropDown;

  NamingOfTargetVCNew();

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  void viewDidAppear(bool animated) override;

  // Actions.
  void confirmAllTargetName(platform::ui::Object* sender) override;
  void favouritesSelectedAction(platform::ui::Object* sender);
  void addRowiBAction(platform::ui::Object* sender);
  void growthStageIBAction(platform::ui::Object* sender);
  void okButtonAction(platform::ui::Object* sender);
  void cancelNumberPad(platform::ui::Object* sender);
  void cellButtonAction(platform::ui::Object* sender);
  void favouritesButtonAction(platform::ui::Object* sender);
  void enterOwnTextAction(platform::ui::Object* sender);
  void submitCustomTextPopup(platform::ui::Object* sender);
  void cancelCustomTextPopUp(platform::ui::Object* sender);
  void dismissDropDownList(platform::ui::Object* sender);

  // Operations.
  void resetTargetNames();
  void storeRowValue(const std::string& text, int tag);
  void storeSelectedListValue(const std::string& text);
  bool allRowsHaveSubsamples() const;
  void addTargetRow();
  void loadTargetDefinitions();
  void showDropDownPanel(int tag);
  void hideDropDownPanel();
  void hideCustomTextPopup();
  void loadFavourites();
  void saveFavourites();
  void toggleFavourite(platform::ui::Button& sender);
  void presentOkAlert(const std::string& message);
  // Building: a new assessment from the definitions, or the selected one rebuilt with them.
  std::shared_ptr<Assessment> createAssessment() override;
  std::shared_ptr<Assessment> rebuildAssessment() override;
  void shiftView(bool up, double distance);
  void keyboardWillShow(const platform::Notification& notification);
  void keyboardWillHide(const platform::Notification& notification);

  // Tables.
  int numberOfRows(platform::ui::TableView& table, int section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                          platform::ui::IndexPath path) override;
  std::optional<double> heightForRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;
  void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;

  // Text fields and the search bar.
  std::optional<bool> shouldChangeCharactersInRange(platform::ui::TextField& field,
                                                    platform::ui::TextRange range,
                                                    const std::string& replacement) override;
  void didBeginEditing(platform::ui::TextField& field) override;
  void didEndEditing(platform::ui::TextField& field) override;
  std::optional<bool> shouldReturn(platform::ui::TextField& field) override;
  void textDidChange(platform::ui::SearchBar& bar, const std::string& text) override;
  void cancelButtonClicked(platform::ui::SearchBar& bar) override;
  void searchButtonClicked(platform::ui::SearchBar& bar) override;

  // The older target row's answers; no row of this screen sends them.
  void textFieldSelected(platform::ui::TextField& field) override;
  void editingFinished(TargetCell& cell) override;

 protected:
  std::optional<bool> rowCommand(const HeardWord& heard) override;
  // The confirmation word holds the word somewhere in it.
  bool asksToConfirm(const HeardWord& heard) const override;

 private:
  // A row's value stored into that row, whatever row is selected by then.
  void storeRowValue(const std::string& text, int tag, int row);
  void sizeColumnHeads();
  // Borders, title fonts and fitting of the buttons and captions, and the room under the last row.
  void styleControls();
  // The yes/no question before building, or the warning that subsample counts are missing.
  void askToBuildWhenEveryRowHasSubsamples();
  bool favouritesFilterOn() const;
  std::vector<std::string>* openFavourites();
  std::string shownEntry(int row);
  std::shared_ptr<platform::ui::TableViewCell> targetRowCell(platform::ui::TableView& table,
                                                             platform::ui::IndexPath path);
  std::shared_ptr<platform::ui::TableViewCell> growthStageCell(platform::ui::TableView& table,
                                                               platform::ui::IndexPath path);
  std::shared_ptr<platform::ui::TableViewCell> entryCell(platform::ui::TableView& table,
                                                         platform::ui::IndexPath path);
  void reloadDropDown();
  void setHidden(const std::weak_ptr<platform::ui::View>& view, bool hidden);

  std::shared_ptr<platform::ui::Toolbar> numberPadToolbar();
  void keepGrowthStagesClearOf(platform::ui::Rect keyboard);
  void giveBackGrowthStageRoom();

  // The row whose button opened the list.
  int listRow_ = 0;
  // The frame (in the screen's view) and tag of the older row field last selected.
  platform::ui::Rect selectedFieldFrame_;
  int selectedFieldTag_ = 0;
  // Where the growth-stage rows stood before a field of theirs began editing, and the OK's own frame
  // while the keyboard has moved it; both are given back when the keyboard goes.
  std::optional<platform::ui::Point> growthStageOffsetBeforeEditing_;
  std::optional<platform::ui::Rect> growthStageOkAtRest_;
};

}  // namespace ftq
