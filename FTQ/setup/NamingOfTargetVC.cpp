/*
 * Holds the older target step of the wizard, where each target's name is typed into its own table
 * row, with a choice between the rows made by touch, the Return key or the spoken words previous,
 * next, clear and delete. The typed names live in targetName, indexed by row; the field tags and
 * the cells' index carry the row, so every edit lands in the right slot. Confirming checks that no
 * name is empty and then asks the yes/no question. Building either creates a new assessment from
 * the wizard's counts and the names, or hands the names to the rebuild of the selected assessment.
 */
#include "FTQ/setup/NamingOfTargetVC.h"

#include <algorithm>
#include <cstdint>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/kit/CustomAlertManager.h"
#include "FTQ/setup/AssessmentRebuild.h"
#include "FTQ/setup/AssessmentTree.h"
#include "FTQ/setup/AssetItemsCustom.h"
#include "FTQ/setup/TargetRowOutlets.h"
#include "FTQ/shell/SpeechWords.h"
#include "platform/foundation/console.h"
#include "platform/foundation/text.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/resources.h"
#include "platform/ui/text_editing.h"

namespace ftq {

using platform::ui::IndexPath;
using platform::ui::Object;
using platform::ui::TableView;
using platform::ui::TableViewCell;
using platform::ui::TextField;

namespace {

// The subsamples per target of a build from names: the largest count among the definitions archived in
// the assessment the names came from, else the count the wizard carried, else one. An archive that cannot
// be read counts as none: the build goes on without it.
int subsamplesPerTarget(const AssessmentCreatingData& data, const std::shared_ptr<Assessment>& source) {
  // Only an assessment that carries archived target data can supply a subsample count; a new
  // assessment with no source skips straight to the wizard's count.
  if (source && source->targetArrayData()) {
    auto definitions = targetDefinitionsOf(*source);
    if (definitions) {
      // A largest count of zero or less is not used, so the carried count is tried next.
      if (const int largest = largestSubsampleCount(*definitions); largest > 0) return largest;
    }
  }
  // A missing or unparsable carried count becomes 0 and so falls through to one. For example, a
  // carried "4" gives 4, and an empty one gives 1.
  const int carried = storedCount(data.noOfSubSamples).value_or(0);
  return carried > 0 ? carried : 1;
}

// A new assessment from typed names: the wizard's record, one TargetName per name and every plot with
// targets × subsamples empty values. None when the counts are incomplete, or when a plot layout left under
// its key title cannot be removed from the defaults.
std::shared_ptr<Assessment> buildAssessmentWithNames(const AssessmentCreatingData& data,
                                                     const std::vector<std::string>& names,
                                                     const std::shared_ptr<Assessment>& source) {
  const auto treatments = storedCount(data.totalNumberOfTreatment);
  const auto replications = storedCount(data.Repetition);
  const auto targets = storedCount(data.noOfAssTarget);
  // Every count must parse and be at least one, and there must be at least as many names as
  // targets. Fewer names would leave targets without a name.
  if (!treatments || *treatments < 1 || !replications || *replications < 1 || !targets ||
      names.size() < static_cast<std::size_t>(*targets) || !data.trialNumber || !data.assessmentOrder ||
      !data.daaNumber) {
    return nullptr;
  }
  auto& appDelegate = AppDelegate::shared();
  // The leftover layout is removed before anything is inserted, so a refusal here leaves the store
  // untouched.
  if (!clearLeftoverPlotLayout(appDelegate, assessmentKeyTitle(data))) return nullptr;
  auto built = insertAssessment(appDelegate, data);
  built->setNumberOfSubSample(data.noOfSubSamples);
  // Only the first targets names are kept. With 3 targets and 5 names, the last two are dropped.
  insertTargetNames(appDelegate, built, std::vector<std::string>(names.begin(), names.begin() + *targets));
  // Each plot gets one empty value per target and subsample. For example, 3 targets with 2
  // subsamples each give 6 empty values per plot, and there is one plot per treatment and
  // replication.
  insertPlotsWithEmptySamples(appDelegate, built, *treatments, *replications,
                              *targets * subsamplesPerTarget(data, source));
  if (!appDelegate.saveContext()) return nullptr;  // the whole tree in one transaction
  return built;
}

}  // namespace

// The row cell.

void TargetCell::registerClass() {
  platform::ui::registerClass<TargetCell>("TargetCell", "TableViewCell")
      .outlet("uiTargetLabel", &TargetCell::uiTargetLabel)
      .outlet("uiTargetNameTextField", &TargetCell::uiTargetNameTextField)
      .action("selectTextField:", &TargetCell::selectTextField)
      .action("finishedEditOnTextField:", &TargetCell::finishedEditOnTextField);
}

void TargetCell::awakeFromNib() {
  TableViewCell::awakeFromNib();
  if (auto field = uiTargetNameTextField.lock()) field->layer().cornerRadius = 3;
}

void TargetCell::selectTextField(Object* sender) {
  // The cell only forwards the event while its screen is alive and the sender really is a text
  // field.
  auto target = delegate.lock();
  auto* field = dynamic_cast<TextField*>(sender);
  if (target && field) target->textFieldSelected(*field);
}

void TargetCell::finishedEditOnTextField(Object*) {
  if (auto target = delegate.lock()) target->editingFinished(*this);
}

// The collection-view row.

NamingTargetCollCell::NamingTargetCollCell(platform::ui::Rect frame) : CollectionViewCell(frame) {}

void NamingTargetCollCell::registerClass() {
  using Cell = NamingTargetCollCell;
  auto row = platform::ui::registerClass<Cell>("NamingTargetCollCell", "CollectionViewCell");
  row.outlet("scrollViewObject", &Cell::scrollViewObject)
      .outlet("assessmentTypeField", &Cell::assessmentTypeField)
      .outlet("partRatedField", &Cell::partRatedField);
  connectListOutlets(row);
  connectGrowthStageOutlets(row);
}

// The screen.

void NamingOfTargetVC::registerClass() {
  // The two cell classes are registered before the screen so that its storyboard can instantiate
  // them.
  TargetCell::registerClass();
  NamingTargetCollCell::registerClass();
  using Screen = NamingOfTargetVC;
  registerForm<Screen>("NamingOfTargetVC")
      .outlet("uiTargetTable", &Screen::uiTargetTable)
      .outlet("uiNextBtn", &Screen::uiNextBtn)
      .outlet("uiBackBtn", &Screen::uiBackBtn)
      .outlet("uiMenuBtn", &Screen::uiMenuBtn);
}

void NamingOfTargetVC::viewDidLoad() {
  TargetStepScreen::viewDidLoad();
  const int rows = rowCount();
  // Every row starts with an empty name; in a change, the stored names then overwrite the first
  // rows.
  targetName.assign(static_cast<std::size_t>(rows), "");

  if ((changeMode || duplicateModeChange) && selectedAssessment) {
    sortedTargetNames = targetsInIndexOrder(*selectedAssessment);
    // The copy stops at the shorter of the two lists, so surplus stored names or surplus rows are
    // both tolerated.
    for (std::size_t row = 0; row < targetName.size() && row < sortedTargetNames.size(); ++row) {
      targetName[row] = sortedTargetNames[row]->targetName().value_or("");
    }
  }

  if (auto table = uiTargetTable.lock()) {
    table->setDataSource(this);
    table->reloadData();
  }
  const int named = static_cast<int>(sortedTargetNames.size());
  // The first row without a stored name is selected. With 5 rows and 2 names, row 2 is selected;
  // with 5 names, the selection is clamped to row 4. With no rows it becomes -1, which visibleRow
  // turns into no cell.
  selectIndex = deSelectIndex = named < rows ? named : rows - 1;
  highlightRow(selectIndex);

  // The platform announces the keyboard's frame as it begins to show.
  observeUntilDisappearing(platform::ui::kKeyboardWillShowNotification, &NamingOfTargetVC::keyboardWillShow);
  if (auto next = uiNextBtn.lock()) next->titleLabel().setTextAlignment(platform::ui::TextAlignment::center);
}

void NamingOfTargetVC::viewDidAppear(bool animated) {
  TargetStepScreen::viewDidAppear(animated);
  if (auto table = uiTargetTable.lock()) {
    auto size = table->contentSize();
    // Adds 150 points below the last row, so the lower rows can be scrolled further up than their
    // own height allows.
    table->setContentSize({size.width, size.height + kExtraContentHeight});
  }
}

// Rows.

int NamingOfTargetVC::numberOfRows(TableView&, int) {
  return static_cast<int>(targetName.size());
}

std::shared_ptr<TableViewCell> NamingOfTargetVC::cellForRow(TableView& table, IndexPath path) {
  auto cell = table.dequeueReusableCell(kRowIdentifier, path);
  auto* row = dynamic_cast<TargetCell*>(cell.get());
  if (!row) return cell;
  row->index = path.row;
  // The cell keeps only a weak reference to the screen, so the cell does not keep the screen
  // alive.
  row->delegate = sharedAs<NamingOfTargetVC>();
  if (auto label = row->uiTargetLabel.lock()) {
    label->setText(platform::ui::localizedText("target") + " " + std::to_string(path.row + 1));
  }
  if (auto field = row->uiTargetNameTextField.lock()) {
    // The tag is the row: the typing and selection handlers read it back to find the slot in
    // targetName.
    field->setTag(path.row);
    field->setDelegate(this);
    field->setText(path.row < static_cast<int>(targetName.size()) ? targetName[path.row] : "");
    // A reused cell shows its own row's highlight, not the one of the row it showed before.
    const bool selected = isTargetSelect && path.row == selectIndex;
    field->layer().borderWidth = selected ? kHighlightWidth : 0;
    field->layer().borderColor = selected ? platform::ui::Color::yellow() : platform::ui::Color::white();
  }
  return cell;
}

TargetCell* NamingOfTargetVC::visibleRow(int row) const {
  auto table = uiTargetTable.lock();
  if (!table || row < 0) return nullptr;
  return dynamic_cast<TargetCell*>(table->cellForRow({0, row}));
}

void NamingOfTargetVC::highlightRow(int row) {
  // Laying the table out first makes sure that the cell of the row exists before it is looked up.
  if (auto table = uiTargetTable.lock()) table->layoutIfNeeded();
  auto* cell = visibleRow(row);
  if (!cell) return;
  auto field = cell->uiTargetNameTextField.lock();
  if (!field) return;
  isTargetSelect = true;
  field->layer().borderWidth = kHighlightWidth;
  field->layer().borderColor = platform::ui::Color::yellow();
  field->becomeFirstResponder();
}

void NamingOfTargetVC::unhighlightRow(int row) {
  auto* cell = visibleRow(row);
  if (!cell) return;
  if (auto field = cell->uiTargetNameTextField.lock()) {
    field->layer().borderWidth = 0;
    field->layer().borderColor = platform::ui::Color::white();
  }
}

// Row fields.

void NamingOfTargetVC::textFieldSelected(TextField& field) {
  // Every row is cleared first, so only one row stays framed whatever was highlighted before.
  for (int row = 0; row < static_cast<int>(targetName.size()); ++row) unhighlightRow(row);
  // The field's frame is remembered for keyboardWillShow, which scrolls it clear of the keyboard.
  cellRect = frameInView(field);
  selectIndex = field.tag();
  highlightRow(selectIndex);
  platform::console::writeLine("selectIndex:- " + std::to_string(selectIndex));
}

std::optional<bool> NamingOfTargetVC::shouldChangeCharactersInRange(TextField& field,
                                                                    platform::ui::TextRange range,
                                                                    const std::string& replacement) {
  // The edit is applied here in upper case, and the field's new text is stored under its row.
  // Returning false stops the platform from applying the same edit a second time.
  typeUpperCased(field, range, replacement);
  setTargetName(field.tag(), field.text());
  return false;
}

std::optional<bool> NamingOfTargetVC::shouldReturn(TextField& field) {
  int current = field.tag();
  for (auto* view = field.superview(); view != nullptr; view = view->superview()) {
    // The enclosing cell's index is preferred to the tag; a cell without an index leaves the tag
    // as the row.
    if (auto* cell = dynamic_cast<TargetCell*>(view); cell && cell->index) {
      current = *cell->index;
      break;
    }
  }
  const int next = current + 1;
  // On the last row, Return just ends there and does not wrap to the first row.
  if (next >= static_cast<int>(targetName.size())) return true;
  auto table = uiTargetTable.lock();
  if (!table) return true;
  // The next row is scrolled into view and laid out first, so its cell exists before its field
  // takes the focus.
  table->scrollToItem({0, next});
  table->layoutIfNeeded();
  if (auto* cell = visibleRow(next)) {
    if (auto nextField = cell->uiTargetNameTextField.lock()) nextField->becomeFirstResponder();
  }
  return true;
}

void NamingOfTargetVC::editingFinished(TargetCell& cell) {
  auto field = cell.uiTargetNameTextField.lock();
  if (!field) return;
  platform::console::writeLine(field->text());
  // An emptied field is not stored, so the name stored before stays in targetName.
  if (!field->text().empty() && cell.index) setTargetName(*cell.index, field->text());
}

void NamingOfTargetVC::keyboardWillShow(const platform::Notification& notification) {
  auto keyboard = platform::ui::keyboardFrameEnd(notification);
  auto table = uiTargetTable.lock();
  if (!keyboard || !cellRect || !table || !keyboard->intersects(*cellRect)) return;
  auto offset = table->contentOffset();
  // The table scrolls by exactly the part of the field's frame that the keyboard would cover. For
  // example, a field ending at 600 under a keyboard starting at 450 scrolls the table by 150.
  table->setContentOffset({offset.x, offset.y + (cellRect->maxY() - keyboard->minY())});
}

// Confirming and building.

void NamingOfTargetVC::confirmAllTargetName(Object*) {
  // Ending the editing first makes the name typed last go through editingFinished before the
  // check.
  view().endEditing(true);
  for (const auto& name : targetName) platform::console::writeLine(name);
  const bool complete = std::none_of(targetName.begin(), targetName.end(),
                                     [](const std::string& name) { return name.empty(); });
  platform::console::writeLine(complete ? "fill all" : "no fill all");
  if (!complete) {
    showWarning(platform::ui::localizedText("PleaseFILLEachFIELDMandatory"));
    return;
  }
  CustomAlertManager manager;
  manager.delegator = sharedAs<ViewController>();
  manager.alertContent = platform::ui::localizedText("copyToAllPlotOrTreatmentEstablishTheAssessTable");
  manager.alertTitle = "";
  // The answer to the yes/no question comes back through the screen, which is passed as the
  // delegator.
  manager.showYesNoAlert();
}

std::shared_ptr<Assessment> NamingOfTargetVC::createAssessment() {
  if (!assessmentCreatingData) return nullptr;
  return buildAssessmentWithNames(*assessmentCreatingData, targetName, selectedAssessment);
}

std::shared_ptr<Assessment> NamingOfTargetVC::rebuildAssessment() {
  if (!assessmentCreatingData || !selectedAssessment) return nullptr;
  return rebuildAssessmentWithNames(AppDelegate::shared(), selectedAssessment, *assessmentCreatingData,
                                    targetName);
}

// Voice commands.

std::shared_ptr<TextField> NamingOfTargetVC::selectedField() const {
  auto* selected = visibleRow(selectIndex);
  // A selected row that is scrolled out of view has no cell, and so it gives no field.
  return selected ? selected->uiTargetNameTextField.lock() : nullptr;
}

// Moves the selection one row up (-1) or down (+1), round the ends.
void NamingOfTargetVC::moveSelection(int step) {
  const int rows = static_cast<int>(targetName.size());
  if (rows == 0) return;
  const int previous = selectIndex;
  // Adding rows before the second modulo keeps the result non-negative. For example, with 5 rows,
  // stepping -1 from row 0 gives ((-1 % 5) + 5) % 5 = 4.
  selectIndex = ((selectIndex + step) % rows + rows) % rows;
  // In both directions this yields the row that was selected before. For example, moving up from
  // row 0 to row 4 gives (4 + 1) % 5 = 0.
  deSelectIndex = step < 0 ? (selectIndex + 1) % rows : previous;
  unhighlightRow(deSelectIndex);
  highlightRow(selectIndex);
  rearmVoiceControl();
}

std::optional<bool> NamingOfTargetVC::rowCommand(const HeardWord& heard) {
  // The comma expression moves the selection and then answers true.
  if (heard.is("previous")) return moveSelection(-1), true;
  if (heard.is("next")) return moveSelection(+1), true;
  if (heard.is("clear")) {
    if (auto field = selectedField()) field->setText("");
    rearmVoiceControl();
    return true;
  }
  if (heard.is("delete")) {
    if (auto field = selectedField()) {
      auto characters = platform::ui::characters(field->text());
      // The text is split into user-visible characters, so the last character is removed whole
      // even when it spans several bytes.
      if (!characters.empty()) characters.pop_back();
      std::string shortened;
      for (const auto& character : characters) shortened += character;
      field->setText(shortened);
    }
    // Delete answers false while the other row commands answer true; nullopt leaves the word to
    // the caller.
    return false;
  }
  return std::nullopt;
}

bool NamingOfTargetVC::asksToConfirm(const HeardWord& heard) const {
  return heard.mentions("copy");
}

void NamingOfTargetVC::otherWords(const HeardWord& heard, const std::string& text) {
  // Dictation is ignored while no row is selected.
  if (!isTargetSelect) return;
  platform::console::writeLine(heard.asHeard());
  const std::string key = platform::lowercased(text);
  std::string dictated = text;
  // A heard key known to the word list is replaced by its stored word; any other text goes in as
  // dictated.
  if (heard.keys().contains(key)) dictated = heard.storedWord(key);
  if (auto field = selectedField()) {
    field->setText(dictated);
    setTargetName(field->tag(), dictated);
  }
}

}  // namespace ftq
