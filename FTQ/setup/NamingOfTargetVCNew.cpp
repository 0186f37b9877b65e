/*
 * Runs the current target step of the wizard, where each target row picks its group, crop, target,
 * type, unit and part rated from drop-down lists and takes a subsample count, and a separate panel
 * takes six growth-stage values per row. Every control's tag is its row plus an offset for its
 * kind, and storeRowValue splits the tag back into the two to update the row's definition in
 * assessmentDataArray. The drop-down panel shares its state across calls: selectedButton,
 * selectedButtonType, listRow_, the shown list, the search filter and the favourites star. After
 * confirmation, createAssessment or rebuildAssessment turns the definitions, the operator and the
 * code into the stored assessment.
 */
#include "FTQ/setup/NamingOfTargetVCNew.h"

#include <algorithm>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/kit/CustomAlertManager.h"
#include "FTQ/setup/AssessmentRebuild.h"
#include "FTQ/setup/NewAssessment.h"
#include "FTQ/setup/TargetCatalogues.h"
#include "FTQ/setup/TargetRowOutlets.h"
#include "FTQ/shell/DeviceModel.h"
#include "FTQ/shell/SpeechWords.h"
#include "platform/foundation/console.h"
#include "platform/foundation/device_profile.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/text.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/resources.h"
#include "platform/ui/text_editing.h"

namespace ftq {

using platform::ui::Button;
using platform::ui::IndexPath;
using platform::ui::Object;
using platform::ui::TableView;
using platform::ui::TableViewCell;
using platform::ui::TextField;

namespace {

constexpr const char* kCellIdentifier = "Cell";
constexpr const char* kStarGold = "stargold";
constexpr const char* kStarPlain = "starplain";
constexpr double kEntryFontSize = 16;

// The row cell that holds a control: its cell's tag is the row.
TableViewCell* enclosingCell(platform::ui::View& control) {
  // Walks up the view chain to the nearest table cell; a control outside any cell gives nullptr.
  for (auto* view = control.superview(); view != nullptr; view = view->superview()) {
    if (auto* cell = dynamic_cast<TableViewCell*>(view)) return cell;
  }
  return nullptr;
}

void setButtonTitle(const std::weak_ptr<Button>& button, const std::string& title) {
  if (auto shown = button.lock()) shown->setTitle(title);
}

std::string codeOf(const OptionalText& entry) {
  // An absent entry shows as an empty title, not as a placeholder.
  return entry ? std::string(entryCode(*entry)) : std::string();
}

// The entry with its middle words in italics.
platform::ui::AttributedText entryText(const std::string& entry) {
  platform::ui::AttributedText text(entry);
  // The whole entry first gets the regular font, so that only the middle part differs.
  text.addFont(platform::ui::Font::system(kEntryFontSize),
               platform::ui::TextRange{0, platform::ui::utf16Length(entry)});
  const std::string middle = italicMiddlePart(entry);
  if (!middle.empty()) {
    // The start is a byte offset into the string. Measuring the prefix in UTF-16 units turns it
    // into the index that the attributed text counts in.
    const auto start = entry.find(middle);
    text.addFont(platform::ui::Font::italicSystem(kEntryFontSize),
                 platform::ui::TextRange{platform::ui::utf16Length(entry.substr(0, start)),
                                         platform::ui::utf16Length(middle)});
  }
  return text;
}

}  // namespace

void NamingTargetCell::registerClass() {
  auto row = platform::ui::registerClass<NamingTargetCell>("NamingTargetCell", "TableViewCell");
  connectListOutlets(row);
}

void NamingTargetGS::registerClass() {
  auto row = platform::ui::registerClass<NamingTargetGS>("NamingTargetGS", "TableViewCell");
  row.outlet("targetNameLabel", &NamingTargetGS::targetNameLabel);
  connectGrowthStageOutlets(row);
}

void NamingTargetGS::prepareForReuse() {
  TableViewCell::prepareForReuse();
  // The growth-stage cell fills these only when its row has a definition, so clearing them here
  // keeps a reused cell from showing another row's values.
  for (const auto& field :
       {maj1TextField, min1TextField, max1TextField, maj2TextField, min2TextField, max2TextField}) {
    if (auto shown = field.lock()) shown->setText("");
  }
  if (auto label = targetNameLabel.lock()) label->setText("");
}

void DropDownCell::registerClass() {
  platform::ui::registerClass<DropDownCell>("DropDownCell", "TableViewCell")
      .outlet("favouriteButton", &DropDownCell::favouriteButton)
      .outlet("dropDownLabel", &DropDownCell::dropDownLabel);
}

void NamingOfTargetVCNew::registerClass() {
  NamingTargetCell::registerClass();
  NamingTargetGS::registerClass();
  DropDownCell::registerClass();
  using Screen = NamingOfTargetVCNew;
  registerForm<Screen>("NamingOfTargetVCNew")
      .outlet("growthStageView", &Screen::growthStageView)
      .outlet("dropDownView", &Screen::dropDownView)
      .outlet("searchBarView", &Screen::searchBarView)
      .outlet("customTargetView", &Screen::customTargetView)
      .outlet("growthStageOkbutton", &Screen::growthStageOkbutton)
      .outlet("growthStageOkWidthConstraint", &Screen::growthStageOkWidthConstraint)
      .outlet("growthStageButton", &Screen::growthStageButton)
      .outlet("favouritesStarButton", &Screen::favouritesStarButton)
      .outlet("addRowButton", &Screen::addRowButton)
      .outlet("customTargetTextButtom", &Screen::customTargetTextButtom)
      .outlet("nextButton", &Screen::nextButton)
      .outlet("backButton", &Screen::backButton)
      .outlet("growthStageMax", &Screen::growthStageMax)
      .outlet("growthStageMin", &Screen::growthStageMin)
      .outlet("growthStageMaj", &Screen::growthStageMaj)
      .outlet("growthStageLabel", &Screen::growthStageLabel)
      .outlet("operatorLabel", &Screen::operatorLabel)
      .outlet("assessmentDetailLabel", &Screen::assessmentDetailLabel)
      .outlet("croptargetlabel", &Screen::croptargetlabel)
      .outlet("viewAssessmentGroupLabel", &Screen::viewAssessmentGroupLabel)
      .outlet("viewCroptargetLabel", &Screen::viewCroptargetLabel)
      .outlet("viewAssessmentUnitLabel", &Screen::viewAssessmentUnitLabel)
      .outlet("viewMajLabel", &Screen::viewMajLabel)
      .outlet("viewMinLabel", &Screen::viewMinLabel)
      .outlet("viewMaxLabel", &Screen::viewMaxLabel)
      .outlet("viewTargetLabel", &Screen::viewTargetLabel)
      .outlet("searchBarViewTitle", &Screen::searchBarViewTitle)
      .outlet("tabeleViewGrowthStage", &Screen::tabeleViewGrowthStage)
      .outlet("dropDownTableView", &Screen::dropDownTableView)
      .outlet("tableViewObject", &Screen::tableViewObject)
      .outlet("customTargetTextField", &Screen::customTargetTextField)
      .outlet("assessmentTextField", &Screen::assessmentTextField)
      .outlet("operatorTextField", &Screen::operatorTextField)
      .action("favouritesSelectedAction:", &Screen::favouritesSelectedAction)
      .action("addRowiBAction:", &Screen::addRowiBAction)
      .action("growthStageIBAction:", &Screen::growthStageIBAction)
      .action("okButtonAction:", &Screen::okButtonAction)
      .action("enterOwnTextAction:", &Screen::enterOwnTextAction)
      .action("submitCustomTextPopup:", &Screen::submitCustomTextPopup)
      .action("cancelCustomTextPopUp:", &Screen::cancelCustomTextPopUp)
      .action("dismissDropDownList:", &Screen::dismissDropDownList);
}

// The drop-down list starts as the assessment-group catalogue, the list of the first button in
// each row.
NamingOfTargetVCNew::NamingOfTargetVCNew() : dropDownTableViewData(assessmentGroupCatalogue()) {}

void NamingOfTargetVCNew::setHidden(const std::weak_ptr<platform::ui::View>& view, bool hidden) {
  if (auto shown = view.lock()) shown->setHidden(hidden);
}

void NamingOfTargetVCNew::viewDidLoad() {
  TargetStepScreen::viewDidLoad();
  for (auto [key, list] : {std::pair{kAssessmentTypeKey, &assessmentTypeDataArray},
                           std::pair{kAssessmentUnitKey, &assessmentUnitDataArray},
                           std::pair{kPartRatedKey, &partRatedDataArray}}) {
    // A list that fails to load leaves whatever the member already held.
    if (auto loaded = loadLookupList(key)) *list = std::move(*loaded);
  }
  if (auto star = favouritesStarButton.lock()) star->setImage(kStarPlain);
  sizeColumnHeads();
  auto localize = [](const std::weak_ptr<platform::ui::Label>& label, const char* key,
                     std::string suffix = "") {
    if (auto shown = label.lock()) shown->setText(platform::ui::localizedText(key) + suffix);
  };
  localize(assessmentDetailLabel, "BioAssDetail");
  localize(operatorLabel, "Biooperator");
  localize(croptargetlabel, "BioAsscode");
  localize(viewAssessmentGroupLabel, "BioSE-ID");
  localize(viewCroptargetLabel, "Biocroptarget");
  localize(viewTargetLabel, "target");
  localize(viewMajLabel, "BioAssType");
  localize(viewMinLabel, "BioPartrated");
  localize(viewMaxLabel, "Biosubsample");
  localize(viewAssessmentUnitLabel, "BioAssUnit");
  localize(growthStageMaj, "Biomaj", "/%");
  localize(growthStageMin, "Biomin", "/%");
  localize(growthStageMax, "Biomax", "/%");
  localize(growthStageLabel, "Biogrowthstage");
  setButtonTitle(nextButton, platform::ui::localizedText("Bionext"));
  setButtonTitle(backButton, platform::ui::localizedText("Bioback"));
  setButtonTitle(growthStageButton, platform::ui::localizedText("Biogrowthstage"));
  setButtonTitle(growthStageOkbutton, platform::ui::localizedText("BioOk"));
  styleControls();

  // The names, the row definitions and the working definition all start empty on every load,
  // before the optional load of a change.
  resetTargetNames();
  assessmentGroupListData = assessmentGroupCatalogue();
  assessmentCustomObject = AssetItemsCustom{};
  assessmentDataArray.clear();

  for (const auto& outlet : {tableViewObject, tabeleViewGrowthStage, dropDownTableView}) {
    if (auto table = outlet.lock()) {
      // All three tables share this screen as data source and delegate; each callback tells them
      // apart by comparing the table's identity.
      table->setDataSource(this);
      table->setDelegate(this);
    }
  }
  if (auto table = dropDownTableView.lock()) {
    searchBar =
        std::make_shared<platform::ui::SearchBar>(platform::ui::Rect(0, 0, table->frame().width(), 44));
    searchBar->setDelegate(this);
    searchBar->setPlaceholder(platform::ui::localizedText("Search"));
    searchBar->setAccessibilityIdentifier("searchBar");
    // The search bar sits as the list's header, as wide as the list.
    table->setTableHeaderView(searchBar);
  }
  if (auto title = searchBarViewTitle.lock()) title->setText(platform::ui::localizedText("BioSE-ID"));
  for (const auto& field : {operatorTextField, assessmentTextField, customTargetTextField}) {
    if (auto shown = field.lock()) shown->setDelegate(this);
  }
  hideDropDownPanel();
  hideCustomTextPopup();
  setHidden(growthStageView, true);

  // A change fills the fields from the selected assessment; a new assessment starts with the saved
  // login email as its operator.
  if (changeMode) {
    loadTargetDefinitions();
  } else if (auto field = operatorTextField.lock()) {
    field->setText(AppDelegate::shared().savedLoginEmail());
  }
}

// The small phones cannot fit the German column heads at the size the others take.
void NamingOfTargetVCNew::sizeColumnHeads() {
  const std::string model(rawValue(deviceModel()));
  const std::string language = platform::DeviceProfile::current().language;
  platform::console::writeLine(language);
  // Only the two named models with the device language German take the smaller size; every other
  // device takes the usual one.
  const bool smallPhoneInGerman = (model == "iPhone 6" || model == "iPhone 5") && language == "de";
  const double size = smallPhoneInGerman ? kSmallColumnHeadSize : kColumnHeadSize;
  for (const auto& outlet : {viewMajLabel, viewMinLabel, viewMaxLabel}) {
    if (auto head = outlet.lock()) head->setFont(head->font().withSize(size));
  }
  // The four heads of type, part rated, subsample and unit take two lines and shrink to fit.
  for (const auto& outlet : {viewMajLabel, viewMinLabel, viewMaxLabel, viewAssessmentUnitLabel}) {
    if (auto head = outlet.lock()) {
      head->setNumberOfLines(2);
      head->setAdjustsFontSizeToFitWidth(true);
      head->setMinimumScaleFactor(0.4);
    }
  }
}

void NamingOfTargetVCNew::styleControls() {
  using platform::ui::Color;
  auto fitInTwoLines = [](platform::ui::Label& label) {
    label.setNumberOfLines(2);
    label.setAdjustsFontSizeToFitWidth(true);
    label.setMinimumScaleFactor(kTwoLineMinimumScale);
  };
  if (auto ok = growthStageOkbutton.lock()) {
    ok->layer().borderWidth = 1;
    ok->layer().borderColor = Color::white();
    ok->setTitleColor(Color::black());
    ok->setBackgroundColor(Color::white(0.85));  // a light face, on which the black title reads
    ok->titleLabel().setTextAlignment(platform::ui::TextAlignment::center);
  }
  if (auto button = growthStageButton.lock()) {
    button->titleLabel().setFont(platform::ui::Font::boldSystem(kGrowthStageButtonFontSize));
    fitInTwoLines(button->titleLabel());
  }
  for (const auto& outlet : {backButton, nextButton, growthStageButton}) {
    if (auto button = outlet.lock()) {
      button->layer().cornerRadius = 2;
      button->layer().borderWidth = 2;
      button->layer().borderColor = Color::white();
    }
  }
  if (auto title = growthStageLabel.lock()) fitInTwoLines(*title);
  if (auto caption = croptargetlabel.lock()) {
    caption->setNumberOfLines(1);
    caption->setAdjustsFontSizeToFitWidth(true);
    caption->setMinimumScaleFactor(kOneLineMinimumScale);
  }
  // The last row can be scrolled clear of the screen's lower edge.
  if (auto rows = tableViewObject.lock()) {
    auto insets = rows->contentInset();
    insets.bottom = kRowsBottomInset;
    rows->setContentInset(insets);
  }
}

// The phones of 1334 pixels have no room for the growth-stage panel's OK button at its usual width.
void NamingOfTargetVCNew::viewDidLayoutSubviews() {
  TargetStepScreen::viewDidLayoutSubviews();
  const auto& application = platform::ui::Application::shared();
  // Only phones are considered, and only the one native screen height narrows the OK button;
  // others just log and keep the storyboard width.
  if (application.userInterfaceIdiom() != platform::ui::UserInterfaceIdiom::phone) return;
  if (application.nativeBounds().height() != kNarrowOkButtonPhoneHeight) {
    platform::console::writeLine("Unknown");
    return;
  }
  platform::console::writeLine("iPhone 5 or 5S or 5C");
  if (auto width = growthStageOkWidthConstraint.lock()) width->setConstant(kNarrowOkButtonWidth);
  view().updateConstraintsIfNeeded();
}

void NamingOfTargetVCNew::viewDidAppear(bool animated) {
  TargetStepScreen::viewDidAppear(animated);
  loadFavourites();
  observeUntilDisappearing(platform::ui::kKeyboardWillShowNotification,
                           &NamingOfTargetVCNew::keyboardWillShow);
  observeUntilDisappearing(platform::ui::kKeyboardWillHideNotification,
                           &NamingOfTargetVCNew::keyboardWillHide);
  // The deferred block holds only a weak reference, so it does nothing once the screen is gone.
  std::weak_ptr<NamingOfTargetVCNew> screen = sharedAs<NamingOfTargetVCNew>();
  // Touching the operator field once brings the keyboard's frame before the first real edit. A field that
  // already edits (tapped while the screen slid in) brought the frame itself, and keeps its editing: the
  // touch would take it away, and the keys typed next with it.
  platform::async([screen] {
    auto self = screen.lock();
    // The touch is skipped whenever any field already has the focus.
    if (!self || platform::ui::Application::shared().firstResponder() != nullptr) return;
    if (auto field = self->operatorTextField.lock()) {
      field->becomeFirstResponder();
      field->resignFirstResponder();
    }
  });
}

void NamingOfTargetVCNew::keyboardWillShow(const platform::Notification& notification) {
  const auto frame = platform::ui::keyboardFrameEnd(notification);
  if (!frame) return;
  // The height is kept for heightForRow, which lengthens the last growth-stage row by it so that
  // the row can be scrolled above the keyboard.
  Keybaord_height = frame->height();
  keepGrowthStagesClearOf(*frame);
}

void NamingOfTargetVCNew::keyboardWillHide(const platform::Notification&) {
  giveBackGrowthStageRoom();
}

// While the keyboard is up over the open growth-stage panel, the rows it covers can be scrolled up into the
// part it leaves free, the edited row is brought there, and the OK, when the keyboard covers its place,
// moves up level with the panel's title: the only part of the panel that holds no rows.
void NamingOfTargetVCNew::keepGrowthStagesClearOf(platform::ui::Rect keyboard) {
  auto panel = growthStageView.lock();
  auto table = tabeleViewGrowthStage.lock();
  // Nothing moves while the panel is hidden.
  if (!panel || panel->isHidden() || !table) return;
  const double keyboardTop = panel->convertFromRoot({0, keyboard.minY()}).y;
  // The bottom inset is the part of the table below the keyboard's top, in the panel's
  // coordinates. For example, a table ending at 500 with the keyboard starting at 380 gets an
  // inset of 120; a keyboard below the table gives 0.
  table->setContentInset({0, 0, std::max(0.0, table->frame().maxY() - keyboardTop), 0});
  auto ok = growthStageOkbutton.lock();
  auto title = growthStageLabel.lock();
  if (ok && title) {
    // The resting frame is taken only once and then reused, so a second keyboard notification
    // measures from the original place and not from the moved one.
    const platform::ui::Rect atRest = growthStageOkAtRest_.value_or(ok->frame());
    if (atRest.maxY() > keyboardTop) {
      growthStageOkAtRest_ = atRest;
      ok->setFrame(platform::ui::Rect(atRest.x(), title->frame().midY() - atRest.height() / 2, atRest.width(),
                                      atRest.height()));
    }
  }
  if (auto field = selectedTextField.lock()) {
    if (auto* cell = dynamic_cast<NamingTargetGS*>(enclosingCell(*field))) table->scrollItemToTop({0, cell->tag()});
  }
}

void NamingOfTargetVCNew::giveBackGrowthStageRoom() {
  if (auto table = tabeleViewGrowthStage.lock()) {
    table->setContentInset({});
    if (growthStageOffsetBeforeEditing_) {
      // The offset recorded before editing is clamped into the current content, since the inset
      // removed just now may have shortened the scrollable range.
      table->setContentOffset(table->offsetWithinContent(*growthStageOffsetBeforeEditing_));
      table->layoutIfNeeded();  // the rows scrolled back show with the keyboard gone, not a turn later
    }
  }
  if (auto ok = growthStageOkbutton.lock(); ok && growthStageOkAtRest_) ok->setFrame(*growthStageOkAtRest_);
  // Both memories are cleared, so the next editing session records its own starting offset and
  // resting frame.
  growthStageOffsetBeforeEditing_.reset();
  growthStageOkAtRest_.reset();
}

void NamingOfTargetVCNew::resetTargetNames() {
  // A negative row count is treated as no rows. Each call clears every typed name.
  targetName.assign(static_cast<std::size_t>(std::max(0, rowCount())), "");
}

// Rows and values.

void NamingOfTargetVCNew::storeRowValue(const std::string& text, int tag) {
  // Uses the row remembered from the last edit or button tap.
  storeRowValue(text, tag, selectedTableViewIndex);
}

void NamingOfTargetVCNew::storeRowValue(const std::string& text, int tag, int row) {
  // For example, row 3 with a tag of 3 plus the type offset gives back the type offset, which
  // selects the definition's field to set.
  const int offset = tag - row;
  assessmentCustomObject = ftq::storeRowValue(assessmentDataArray, row, offset, text);
  if (offset < 61) {
    // Other offsets store their value without redrawing the target row.
    if (auto table = tableViewObject.lock()) table->reloadRows({IndexPath{0, row}});
  }
}

void NamingOfTargetVCNew::storeSelectedListValue(const std::string& text) {
  auto button = selectedButton.lock();
  if (!button) return;
  // listRow_ is the row of the tapped button. It is used instead of selectedTableViewIndex, which
  // an ending edit may have moved to another row meanwhile.
  storeRowValue(text, button->tag(), listRow_);
}

bool NamingOfTargetVCNew::allRowsHaveSubsamples() const {
  return ftq::allRowsHaveSubsamples(assessmentDataArray, static_cast<int>(targetName.size()));
}

void NamingOfTargetVCNew::addTargetRow() {
  const int count = rowCount();
  // At the limit, the alert is shown and the count stays unchanged.
  if (count >= kRowLimit) {
    auto alert = platform::ui::AlertController::make("Alert", "Target Limit Exceeding! Limit is 99");
    alert->addAction(
        std::make_shared<platform::ui::AlertAction>("OK", platform::ui::AlertAction::Style::destructive));
    present(alert, true);
    return;
  }
  // The count is kept as text in the wizard's data, one more than the rows shown.
  assessmentCreatingData->noOfAssTarget = std::to_string(count + 1);
  for (const auto& outlet : {tableViewObject, tabeleViewGrowthStage}) {
    if (auto table = outlet.lock()) table->reloadData();
  }
  // Resizing targetName also clears every name typed so far.
  resetTargetNames();
}

// The definitions come from the selected assessment itself: another stored assessment may share its
// trial, DAA and name.
void NamingOfTargetVCNew::loadTargetDefinitions() {
  if (!selectedAssessment) return;
  const Assessment& stored = *selectedAssessment;
  // The operator name and code are filled only when stored; an empty field keeps its current text.
  if (auto name = stored.operatorname(); name) {
    if (auto field = operatorTextField.lock()) field->setText(*name);
  }
  if (auto code = stored.operatorCode(); code) {
    if (auto field = assessmentTextField.lock()) field->setText(*code);
  }
  if (!stored.targetArrayData()) return;
  auto definitions = targetDefinitionsOf(stored);
  if (!definitions) {
    // The rebuild will refuse these targets too; the screen stays usable.
    logUnreadableTargetDefinitions(definitions.error());
    showWarning(platform::ui::localizedText("targetDefinitionsUnreadable"));
    return;
  }
  // The definitions replace the rows' values wholesale before the table redraws.
  assessmentDataArray = std::move(*definitions);
  if (auto table = tableViewObject.lock()) table->reloadData();
}

void NamingOfTargetVCNew::addRowiBAction(Object*) {
  addTargetRow();
}

void NamingOfTargetVCNew::growthStageIBAction(Object*) {
  // Reloading before showing makes the panel draw the definitions as they stand now.
  if (auto table = tabeleViewGrowthStage.lock()) table->reloadData();
  setHidden(growthStageView, false);
}

void NamingOfTargetVCNew::okButtonAction(Object*) {
  setHidden(growthStageView, true);
}

void NamingOfTargetVCNew::cancelNumberPad(Object*) {
  if (auto field = selectedTextField.lock()) field->resignFirstResponder();
}

// Confirmation and building.

void NamingOfTargetVCNew::confirmAllTargetName(Object*) {
  // Ending the editing stores the field's count on the next turn: the check waits for it, so a count
  // typed last and not yet stored counts.
  view().endEditing(true);
  std::weak_ptr<NamingOfTargetVCNew> screen = sharedAs<NamingOfTargetVCNew>();
  platform::async([screen] {
    if (auto self = screen.lock()) self->askToBuildWhenEveryRowHasSubsamples();
  });
}

void NamingOfTargetVCNew::askToBuildWhenEveryRowHasSubsamples() {
  CustomAlertManager manager;
  manager.delegator = sharedAs<ViewController>();
  // A missing subsample count only gives a warning; the build question is asked only when every
  // row has one.
  if (allRowsHaveSubsamples()) {
    manager.alertContent = platform::ui::localizedText("TreatmentAlert");
    manager.alertTitle = platform::ui::localizedText("BioImportant");
    manager.showBioYesNoAlert();
  } else {
    manager.alertContent = platform::ui::localizedText("Pleasefillsubsamplesmandatory");
    manager.showWarningAlert();
  }
}

std::shared_ptr<Assessment> NamingOfTargetVCNew::createAssessment() {
  if (!assessmentCreatingData) return nullptr;
  auto operatorField = operatorTextField.lock();
  auto codeField = assessmentTextField.lock();
  auto built = buildNewAssessment(AppDelegate::shared(), *assessmentCreatingData, assessmentDataArray,
                                  operatorField ? operatorField->text() : "",
                                  codeField ? codeField->text() : "", platform::Date::now());
  // The names the build derived replace the typed ones.
  targetName = std::move(built.targetNames);
  return built.assessment;
}

std::shared_ptr<Assessment> NamingOfTargetVCNew::rebuildAssessment() {
  if (!assessmentCreatingData || !selectedAssessment) return nullptr;
  auto operatorField = operatorTextField.lock();
  auto codeField = assessmentTextField.lock();
  auto rebuilt = ftq::rebuildAssessment(
      AppDelegate::shared(), selectedAssessment,
      TargetChange{*assessmentCreatingData, assessmentDataArray, operatorField ? operatorField->text() : "",
                   codeField ? codeField->text() : ""});
  // A refused rebuild returns nullptr and leaves targetName as it was.
  if (!rebuilt) return nullptr;
  targetName = std::move(rebuilt->targetNames);
  return rebuilt->assessment;
}

void NamingOfTargetVCNew::textFieldSelected(TextField& field) {
  selectedFieldFrame_ = frameInView(field);
  selectedFieldTag_ = field.tag();
}

void NamingOfTargetVCNew::editingFinished(TargetCell& cell) {
  auto field = cell.uiTargetNameTextField.lock();
  if (field && cell.index) setTargetName(*cell.index, field->text());
}

// Tables.

int NamingOfTargetVCNew::numberOfRows(TableView& table, int) {
  if (&table == dropDownTableView.lock().get()) {
    // The drop-down counts the search results while searching, else the open favourites list while
    // the star filter is on, else the full list. A kind without a favourites list has no rows.
    if (searching) return static_cast<int>(filteredTableData.size());
    if (favouritesFilterOn()) {
      auto* list = openFavourites();
      return list ? static_cast<int>(list->size()) : 0;
    }
    return static_cast<int>(dropDownTableViewData.size());
  }
  return rowCount();
}

std::optional<double> NamingOfTargetVCNew::heightForRow(TableView& table, IndexPath path) {
  if (&table == dropDownTableView.lock().get()) return 44;
  if (&table == tableViewObject.lock().get()) return 50;
  if (&table == tabeleViewGrowthStage.lock().get()) {
    // Only the last growth-stage row grows, by the keyboard's height. With a keyboard of 260, it
    // is 355 instead of 95.
    return path.row == rowCount() - 1 ? 95 + Keybaord_height : 95;
  }
  return 92;
}

std::shared_ptr<TableViewCell> NamingOfTargetVCNew::cellForRow(TableView& table, IndexPath path) {
  if (&table == dropDownTableView.lock().get()) return entryCell(table, path);
  if (&table == tabeleViewGrowthStage.lock().get()) return growthStageCell(table, path);
  return targetRowCell(table, path);
}

std::shared_ptr<TableViewCell> NamingOfTargetVCNew::targetRowCell(TableView& table, IndexPath path) {
  auto cell = table.dequeueReusableCell(kCellIdentifier, path);
  auto* row = dynamic_cast<NamingTargetCell*>(cell.get());
  if (!row) return cell;
  row->setTag(path.row);
  const AssetItemsCustom* definition = definitionOfRow(assessmentDataArray, path.row);
  const std::pair<std::weak_ptr<Button>, OptionalText AssetItemsCustom::*> buttons[] = {
      {row->assessGroupButton, &AssetItemsCustom::assessmentGroup},
      {row->cropTargetButton, &AssetItemsCustom::category},
      {row->cropTargetListButton, &AssetItemsCustom::target},
      {row->assessmentTypeButton, &AssetItemsCustom::assessmentType},
      {row->assessmentUnitButton, &AssetItemsCustom::assessmentUnit},
      {row->partRatedButton, &AssetItemsCustom::partRated}};
  // The offsets climb by 10 in the order of the array, starting at the group's, so each button's
  // tag is its row plus its kind's offset.
  int offset = TargetTag::kGroup;
  for (const auto& [outlet, field] : buttons) {
    if (auto button = outlet.lock()) {
      button->setTag(path.row + offset);
      button->addTarget(shared_from_this(),
                        "cellButtonActionWithSender:", platform::ui::ControlEvent::touchUpInside,
                        [this](Object* sender) { cellButtonAction(sender); });
      // The member pointer selects the definition's field for the button, so one loop titles all
      // six buttons.
      button->setTitle(definition ? codeOf((*definition).*field) : "");
    }
    offset += 10;
  }
  if (auto field = row->subSampleField.lock()) {
    field->setTag(path.row + TargetTag::kSubSample);
    field->setTextAlignment(platform::ui::TextAlignment::center);
    field->setDelegate(this);
    std::string count = definition ? definition->subSample.value_or("") : "";
    // In a change, a row missing its type or part rated shows no subsample count.
    if (changeMode && definition && (!definition->assessmentType || !definition->partRated)) count.clear();
    field->setText(count);
  }
  // The last row drawn becomes the working definition.
  if (definition) assessmentCustomObject = *definition;
  return cell;
}

std::shared_ptr<TableViewCell> NamingOfTargetVCNew::growthStageCell(TableView& table, IndexPath path) {
  auto cell = table.dequeueReusableCell(kCellIdentifier, path);
  auto* row = dynamic_cast<NamingTargetGS*>(cell.get());
  if (!row) return cell;
  row->setTag(path.row);
  const std::tuple<std::weak_ptr<TextField>, int, OptionalText AssetItemsCustom::*> fields[] = {
      {row->maj1TextField, TargetTag::kMaj1, &AssetItemsCustom::maj1},
      {row->min1TextField, TargetTag::kMin1, &AssetItemsCustom::min1},
      {row->max1TextField, TargetTag::kMax1, &AssetItemsCustom::max1},
      {row->maj2TextField, TargetTag::kMaj2, &AssetItemsCustom::maj2},
      {row->min2TextField, TargetTag::kMin2, &AssetItemsCustom::min2},
      {row->max2TextField, TargetTag::kMax2, &AssetItemsCustom::max2}};
  const AssetItemsCustom* definition = definitionOfRow(assessmentDataArray, path.row);
  // In a change, a row missing either of maj1 and min1 shows all six fields empty.
  const bool emptied = definition && changeMode && (!definition->maj1 || !definition->min1);
  for (const auto& [outlet, offset, value] : fields) {
    auto field = outlet.lock();
    if (!field) continue;
    field->setTag(path.row + offset);
    field->setDelegate(this);
    field->setTextAlignment(platform::ui::TextAlignment::center);
    // Offsets from the second stage on take the number pad, and with it the toolbar whose Done
    // ends the editing; the first stage keeps the full keyboard.
    const bool stage2 = offset >= TargetTag::kMaj2;
    field->setKeyboardType(stage2 ? platform::ui::KeyboardType::numberPad
                                  : platform::ui::KeyboardType::defaultType);
    if (stage2) field->setInputAccessoryView(numberPadToolbar());
    if (definition) field->setText(emptied ? "" : (*definition).*value ? *((*definition).*value) : "");
  }
  if (auto label = row->targetNameLabel.lock()) {
    label->setTag(path.row + TargetTag::kGrowthStageLabel);
    label->setNumberOfLines(2);
    if (definition) {
      std::string caption = codeOf(definition->category);
      // The caption is the crop code, then a slash and the target code when a target is set; the
      // slash is left out when the crop code is empty.
      if (definition->target) caption += (caption.empty() ? "" : "/") + codeOf(definition->target);
      label->setText(caption);
    }
  }
  if (definition) assessmentCustomObject = *definition;
  return cell;
}

// The bar above the number pad of a growth-stage-2 field: its "Done" ends the editing.
std::shared_ptr<platform::ui::Toolbar> NamingOfTargetVCNew::numberPadToolbar() {
  auto toolbar = std::make_shared<platform::ui::Toolbar>(platform::ui::Rect(0, 0, 320, 50));
  toolbar->setBarStyle(platform::ui::BarStyle::blackTranslucent);
  toolbar->setTintColor(platform::ui::Color::white());
  toolbar->addItem(platform::ui::localizedText("Done"), shared_from_this(), "cancelNumberPad",
                   [this](Object* sender) { cancelNumberPad(sender); });
  return toolbar;
}

std::shared_ptr<TableViewCell> NamingOfTargetVCNew::entryCell(TableView& table, IndexPath path) {
  auto cell = table.dequeueReusableCell(kCellIdentifier, path);
  auto* entryRow = dynamic_cast<DropDownCell*>(cell.get());
  if (!entryRow) return cell;
  cell->setTag(path.row);
  const std::string entry = shownEntry(path.row);
  const bool groupList = selectedButtonType.value_or(TargetTag::kGroup) == TargetTag::kGroup;
  if (auto star = entryRow->favouriteButton.lock()) {
    star->setTag(path.row);
    star->addTarget(shared_from_this(),
                    "favouritesButtonActionWithSender:", platform::ui::ControlEvent::touchUpInside,
                    [this](Object* sender) { favouritesButtonAction(sender); });
    // The group list has no favourites, so its star is hidden.
    star->setHidden(groupList);
    auto* list = openFavourites();
    // With the filter on, every entry shown is a favourite, so its star is gold without a lookup.
    const bool favourite =
        favouritesFilterOn() || (list && std::find(list->begin(), list->end(), entry) != list->end());
    star->setImage(favourite ? kStarGold : kStarPlain);
  }
  if (auto label = entryRow->dropDownLabel.lock()) {
    const int kind = selectedButtonType.value_or(TargetTag::kGroup);
    const bool styled = kind == TargetTag::kCrop || kind == TargetTag::kTarget || kind == TargetTag::kType ||
                        ((kind == TargetTag::kUnit || kind == TargetTag::kPartRated) && !searching);
    if (styled) {
      label->setAttributedText(entryText(entry));
    } else {
      label->setText(entry);
    }
  }
  return cell;
}

void NamingOfTargetVCNew::didSelectRow(TableView& table, IndexPath path) {
  if (&table != dropDownTableView.lock().get()) return;
  std::optional<std::string> picked;
  if (searching) {
    // Search results are bounds-checked here; shownEntry checks its own bounds.
    if (path.row < static_cast<int>(filteredTableData.size())) picked = filteredTableData[path.row];
  } else if (!dropDownTableViewData.empty()) {
    picked = shownEntry(path.row);
  }
  if (picked) storeSelectedListValue(*picked);
  // The panel closes whether or not an entry was stored.
  hideDropDownPanel();
}

// The drop-down list.

bool NamingOfTargetVCNew::favouritesFilterOn() const {
  auto star = favouritesStarButton.lock();
  // The filter's state is the star's own image: gold means on.
  return star && star->image(platform::ui::kControlStateNormal) == kStarGold;
}

std::vector<std::string>* NamingOfTargetVCNew::openFavourites() {
  return favourites.listFor(selectedButtonType.value_or(TargetTag::kGroup), selectedCropValue == "Crop");
}

std::string NamingOfTargetVCNew::shownEntry(int row) {
  const std::vector<std::string>* entries = &dropDownTableViewData;
  if (searching) {
    entries = &filteredTableData;
  } else if (favouritesFilterOn()) {
    entries = openFavourites();
  }
  // A missing list or a row out of range gives an empty entry.
  if (!entries || row < 0 || row >= static_cast<int>(entries->size())) return "";
  return (*entries)[static_cast<std::size_t>(row)];
}

void NamingOfTargetVCNew::reloadDropDown() {
  if (auto table = dropDownTableView.lock()) table->reloadData();
}

void NamingOfTargetVCNew::cellButtonAction(Object* sender) {
  auto* button = dynamic_cast<Button*>(sender);
  if (!button) return;
  auto* cell = enclosingCell(*button);
  if (!cell) return;
  selectedTableViewIndex = cell->tag();
  // The row is kept twice: selectedTableViewIndex may change with later edits, while listRow_
  // stays for storing this list's pick.
  listRow_ = cell->tag();
  platform::console::writeLine("Button tapped at indexPath [0, " + std::to_string(listRow_) + "]");
  selectedButton = std::static_pointer_cast<Button>(button->shared_from_this());
  // Subtracting the row from the tag leaves the kind's offset, for example row 3 with a tag of 3
  // plus the unit offset gives the unit offset.
  const int offset = button->tag() - selectedTableViewIndex;
  showDropDownPanel(button->tag());

  struct ListKind {
    int offset;
    const std::vector<std::string>* entries;
    const char* title;
    const char* cropValue;
  };
  const ListKind kinds[] = {{TargetTag::kGroup, &assessmentGroupListData, "BioAssessmentGroup", nullptr},
                            {TargetTag::kCrop, &cropCatalogue(), "BioCroptarget", "Crop"},
                            {TargetTag::kTarget, &targetCatalogue(), "BioTarget", "Target"},
                            {TargetTag::kType, &assessmentTypeDataArray, "BioAssType", "Target"},
                            {TargetTag::kUnit, &assessmentUnitDataArray, "BioAssUnit", "Target"},
                            {TargetTag::kPartRated, &partRatedDataArray, "BioPartrated", "Target"}};
  for (const auto& kind : kinds) {
    if (kind.offset != offset) continue;
    // The group list carries no crop value, so the crop or target choice of the previous list
    // stays.
    if (kind.cropValue) selectedCropValue = kind.cropValue;
    dropDownTableViewData = *kind.entries;
    if (auto title = searchBarViewTitle.lock()) title->setText(platform::ui::localizedText(kind.title));
    if (kind.offset == TargetTag::kGroup) dropDown.show();
    if (searchBar) {
      searchBar->setHidden(false);
      searchBar->resignFirstResponder();
      searchBar->setText("");
    }
    if (auto star = favouritesStarButton.lock()) {
      star->setHidden(kind.offset == TargetTag::kGroup);
      // Every new list opens with the favourites filter off.
      star->setImage(kStarPlain);
    }
    reloadDropDown();
  }
  // An empty list is not scrolled, since it has no first row to scroll to.
  if (auto table = dropDownTableView.lock(); table && table->numberOfRows(0) > 0) table->scrollToItem({0, 0});
}

void NamingOfTargetVCNew::showDropDownPanel(int tag) {
  // The same subtraction as in cellButtonAction gives the kind of list that is open.
  selectedButtonType = tag - selectedTableViewIndex;
  setHidden(dropDownView, false);
  setHidden(dropDownTableView, false);
  if (searchBar) {
    searchBar->setHidden(false);
    searchBar->setText("");
  }
  searching = false;
  setHidden(searchBarView, false);
  if (auto field = selectedTextField.lock()) field->resignFirstResponder();
  // The button for entering one's own text is hidden for the group list, whose entry must be
  // picked.
  setHidden(customTargetTextButtom, *selectedButtonType == TargetTag::kGroup);
}

void NamingOfTargetVCNew::hideDropDownPanel() {
  setHidden(dropDownView, true);
  setHidden(dropDownTableView, true);
  setHidden(searchBarView, true);
  setHidden(customTargetTextButtom, true);
  if (searchBar) {
    searchBar->setHidden(true);
    searchBar->resignFirstResponder();
  }
}

void NamingOfTargetVCNew::hideCustomTextPopup() {
  setHidden(customTargetView, true);
  // Closing the popup also hides the dimming panel behind it.
  setHidden(dropDownView, true);
  if (auto field = customTargetTextField.lock()) {
    field->setText("");
    field->resignFirstResponder();
  }
}

void NamingOfTargetVCNew::favouritesSelectedAction(Object*) {
  auto star = favouritesStarButton.lock();
  if (!star) return;
  if (favouritesFilterOn()) {
    star->setImage(kStarPlain);
    if (searchBar) searchBar->setHidden(false);
  } else {
    star->setImage(kStarGold);
    if (searchBar) {
      searchBar->setHidden(true);
      searchBar->setText("");
    }
    searching = false;
  }
  reloadDropDown();
}

void NamingOfTargetVCNew::favouritesButtonAction(Object* sender) {
  if (auto* star = dynamic_cast<Button*>(sender)) toggleFavourite(*star);
}

void NamingOfTargetVCNew::toggleFavourite(Button& sender) {
  if (!openFavourites()) return;
  // The tag of the star is the entry's row in the list as shown.
  const std::string entry = shownEntry(sender.tag());
  const bool filterOn = favouritesFilterOn();
  // A copy of the favourites is kept, so that a failed save can take the toggle back.
  const TargetFavourites stored = favourites;
  const auto toggled =
      favourites.toggle(selectedButtonType.value_or(TargetTag::kGroup), selectedCropValue == "Crop", entry);
  if (toggled == TargetFavourites::Toggle::limitReached) {
    presentOkAlert("Favourites Limit is Exceeding! Favourite Limit is 10");
    return;
  }
  // A star the device cannot store (its storage full) is not shown as changed: it would be gone at the
  // next start.
  if (!favourites.save()) {
    // The favourites are restored from that copy.
    favourites = stored;
    presentOkAlert(platform::ui::localizedText("FavouriteNotSaved"));
    return;
  }
  // With the filter on every star is gold: a removed entry leaves the list shown.
  if (!filterOn) sender.setImage(toggled == TargetFavourites::Toggle::added ? kStarGold : kStarPlain);
  if (filterOn) {
    reloadDropDown();
  } else if (auto table = dropDownTableView.lock()) {
    // Without the filter, only the tapped row is redrawn; with it, the whole list is redrawn,
    // since a removed entry leaves it.
    table->reloadRows({IndexPath{0, sender.tag()}});
  }
}

void NamingOfTargetVCNew::presentOkAlert(const std::string& message) {
  auto alert = platform::ui::AlertController::make(platform::ui::localizedText("Alert"), message);
  alert->addAction(
      std::make_shared<platform::ui::AlertAction>("OK", platform::ui::AlertAction::Style::defaultStyle));
  present(alert, true);
}

void NamingOfTargetVCNew::loadFavourites() {
  favourites.load();
}

void NamingOfTargetVCNew::saveFavourites() {
  // Every star was stored when it was tapped, or taken back: this write has nothing new to store.
  static_cast<void>(favourites.save());
}

void NamingOfTargetVCNew::dismissDropDownList(Object*) {
  hideDropDownPanel();
  saveFavourites();
}

void NamingOfTargetVCNew::enterOwnTextAction(Object*) {
  setHidden(dropDownTableView, true);
  if (searchBar) searchBar->setHidden(true);
  setHidden(searchBarView, true);
  setHidden(customTargetView, false);
  setHidden(customTargetTextButtom, true);
  if (auto field = customTargetTextField.lock()) field->resignFirstResponder();
}

void NamingOfTargetVCNew::submitCustomTextPopup(Object*) {
  auto field = customTargetTextField.lock();
  // The typed text is stored like a picked entry, for the tapped button's row and kind; a lost
  // field stores an empty text.
  storeSelectedListValue(field ? field->text() : "");
  hideCustomTextPopup();
}

void NamingOfTargetVCNew::cancelCustomTextPopUp(Object*) {
  hideCustomTextPopup();
}

void NamingOfTargetVCNew::textDidChange(platform::ui::SearchBar& bar, const std::string& text) {
  if (text.empty()) {
    searching = false;
    bar.resignFirstResponder();
  } else {
    // The search filters the list that is open now, not every catalogue.
    filteredTableData = entriesContaining(dropDownTableViewData, text);
    searching = true;
  }
  reloadDropDown();
}

void NamingOfTargetVCNew::cancelButtonClicked(platform::ui::SearchBar& bar) {
  searching = false;
  bar.setText("");
  reloadDropDown();
  bar.resignFirstResponder();
}

void NamingOfTargetVCNew::searchButtonClicked(platform::ui::SearchBar& bar) {
  bar.resignFirstResponder();
}

// Typing.

std::optional<bool> NamingOfTargetVCNew::shouldChangeCharactersInRange(TextField& field,
                                                                       platform::ui::TextRange range,
                                                                       const std::string& replacement) {
  // Fields not named below, and row fields with a tag of 39 or less, are typed in upper case.
  TypingRule rule = TypingRule::upperCase;
  if (&field == assessmentTextField.lock().get()) {
    rule = TypingRule::assessmentCode;
  } else if (&field == customTargetTextField.lock().get()) {
    rule = TypingRule::customText;
  } else if (field.tag() > 39) {
    int row = selectedTableViewIndex;
    // The row comes from the enclosing cell's tag when there is one, else from the last remembered
    // row.
    if (auto* cell = enclosingCell(field)) row = cell->tag();
    auto panel = growthStageView.lock();
    rule = typingRuleForOffset(field.tag() - row, panel && !panel->isHidden(), field.tag());
  }
  switch (judgeTyping(rule, field.text(), range, replacement, field.textInputModePrimaryLanguage())) {
    case TypingVerdict::refuse:
      return false;
    case TypingVerdict::allow:
      return true;
    case TypingVerdict::applyUpperCased:
      // The upper-cased edit is applied here, so the platform must not apply it as well.
      typeUpperCased(field, range, replacement);
      return false;
  }
  // Not reached with the three verdicts above; it keeps every path returning a value.
  return false;
}

void NamingOfTargetVCNew::didBeginEditing(TextField& field) {
  // The field is remembered for the number-pad Done, for the panel and for the growth-stage
  // scrolling.
  selectedTextField = std::static_pointer_cast<TextField>(field.shared_from_this());
  if (&field == operatorTextField.lock().get() || &field == assessmentTextField.lock().get()) return;
  auto* cell = enclosingCell(field);
  if (dynamic_cast<NamingTargetGS*>(cell)) {
    if (auto table = tabeleViewGrowthStage.lock()) {
      // Only the first edit of a session records the offset, so moving between rows still scrolls
      // back to where the table stood before any editing.
      if (!growthStageOffsetBeforeEditing_) growthStageOffsetBeforeEditing_ = table->contentOffset();
      table->scrollItemToTop({0, cell->tag()});
    }
    return;
  }
  // Other row fields lift the whole view by a fixed distance; the operator and code fields never
  // move it.
  shiftView(true, kShiftDistance);
}

void NamingOfTargetVCNew::didEndEditing(TextField& field) {
  const bool ownField =
      &field == operatorTextField.lock().get() || &field == assessmentTextField.lock().get();
  // The view moves back down only while it is raised, so an edit that never lifted it cannot push
  // it lower.
  if (!ownField && view().frame().y() < 0) shiftView(false, kShiftDistance);
  auto* cell = enclosingCell(field);
  if (!cell) return;
  selectedTableViewIndex = cell->tag();
  // The store waits for the next turn, with the row and tag of this field.
  std::weak_ptr<NamingOfTargetVCNew> screen = sharedAs<NamingOfTargetVCNew>();
  // The text, tag and row are captured now, so the deferred store uses this field's values even if
  // another edit starts first.
  platform::async([screen, text = field.text(), tag = field.tag(), row = cell->tag()] {
    if (auto self = screen.lock()) self->storeRowValue(text, tag, row);
  });
}

std::optional<bool> NamingOfTargetVCNew::shouldReturn(TextField& field) {
  field.resignFirstResponder();
  return true;
}

void NamingOfTargetVCNew::shiftView(bool up, double distance) {
  // The whole screen slides up or down over 0.3 seconds.
  platform::ui::View::animate(0.3, [&] {
    auto frame = view().frame();
    view().setFrame(frame.offsetBy(0, up ? -distance : distance));
  });
}

// Voice commands.

std::optional<bool> NamingOfTargetVCNew::rowCommand(const HeardWord& heard) {
  // Here previous, next and clear only rearm the voice control, with no row selection to move.
  if (heard.is("previous", "next", "clear")) return rearmVoiceControl(), true;
  if (heard.is("delete")) return false;
  return std::nullopt;
}

bool NamingOfTargetVCNew::asksToConfirm(const HeardWord& heard) const {
  // Here the direction is reversed from the older screen: what was heard must appear inside the
  // stored copy word. If the stored word were "copy", hearing "cop" would confirm, and an empty
  // word never confirms.
  return !heard.spoken().empty() && heard.storedWord("copy").find(heard.spoken()) != std::string::npos;
}

}  // namespace ftq
