/*
 * The naming step of the assessment wizard: it collects trial number, order, DAA and date, checks
 * them, and then either hands them to the counts screen or duplicates the selected assessment at
 * once. viewDidLoad sets up the fields, proposes the next order when duplicating and sets today's
 * date; Today and the date picker keep selectedDate and the date field in step. The text-field
 * callbacks limit what each field accepts. Next checks that the fields are filled and that the
 * name is free, then asks yes/no; yes either segues, with prepare filling an
 * AssessmentCreatingData, or copies after a delay. Voice commands pick fields and write into
 * selectedTxt.
 */
#include "FTQ/setup/NamingOfAssVC.h"

#include <algorithm>

#include "FTQ/kit/CustomAlertManager.h"
#include "FTQ/kit/Notice.h"
#include "FTQ/setup/AssetItemsCustom.h"
#include "FTQ/setup/NumberOfAssementAttributeVC.h"
#include "FTQ/setup/PlainDuplicate.h"
#include "FTQ/setup/VoiceInput.h"
#include "FTQ/shell/SpeechWords.h"
#include "platform/foundation/console.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/device_profile.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/text.h"
#include "platform/ui/application.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_overlay.h"
#include "platform/ui/resources.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/text_editing.h"

namespace ftq {

using platform::ui::Object;
using platform::ui::TextField;

namespace {

constexpr const char* kDigits = "0123456789 ";
constexpr const char* kSignedDigits = "-0123456789 ";
// Lengths are counted in UTF-16 units of the whole resulting text.
constexpr int kOrderLength = 2;
constexpr int kDaaLength = 3;
// Seconds between showing the progress overlay and running the copy.
constexpr double kCopyDelay = 1.0;
// Seconds before voice listening is restarted.
constexpr double kRearmDelay = 2.0;

// An empty text passes, so deletions, which bring an empty replacement, always pass this check.
bool onlyCharactersOf(const std::string& text, std::string_view accepted) {
  return std::all_of(text.begin(), text.end(),
                     [&](char c) { return accepted.find(c) != std::string_view::npos; });
}

// Removes only the space character, not other whitespace.
std::string withoutBlanks(std::string text) {
  std::erase(text, ' ');
  return text;
}

// Matches by case-insensitive containment in assessmentID, sorted by assessmentID.
platform::store::FetchRequest assessmentsWhoseIDContains(const std::string& text) {
  return platform::store::FetchRequest{
      Assessment::kEntityName,
      platform::store::Predicate::containsCaseInsensitive("assessmentID", text),
      {{"assessmentID", true}}};
}

// The docked date picker stands this far below Today, and is never lower than the date it shows needs.
constexpr double kRoomAboveDockedPicker = 8;
constexpr double kLowestDockedPicker = 100;

}  // namespace

// The storyboard connects to these outlet and selector names, so renaming one of the strings
// breaks that connection.
void NamingOfAssVC::registerClass() {
  platform::ui::registerClass<NamingOfAssVC>("NamingOfAssVC", "ScreenBase")
      .outlet("uiUpperborderView", &NamingOfAssVC::uiUpperborderView)
      .outlet("uiAssessTextField", &NamingOfAssVC::uiAssessTextField)
      .outlet("uiTrialNoTextField", &NamingOfAssVC::uiTrialNoTextField)
      .outlet("uiDateTextField", &NamingOfAssVC::uiDateTextField)
      .outlet("uiDAAField", &NamingOfAssVC::uiDAAField)
      .outlet("uiBackBtn", &NamingOfAssVC::uiBackBtn)
      .outlet("uiNextBtn", &NamingOfAssVC::uiNextBtn)
      .outlet("uiTodayBtn", &NamingOfAssVC::uiTodayBtn)
      .action("clickNextBtn:", &NamingOfAssVC::clickNextBtn)
      .action("clickBackBtn:", &NamingOfAssVC::clickBackBtn)
      .action("choiceDate:", &NamingOfAssVC::choiceDate)
      .action("getTodayDate:", &NamingOfAssVC::getTodayDate)
      .action("datePickerValueFormatter:", &NamingOfAssVC::datePickerValueFormatter);
}

void NamingOfAssVC::viewDidLoad() {
  ScreenBase::viewDidLoad();
  setupUI();
  prefillForDuplicate();
  // Runs after the prefill, so a duplicate also starts with today's date rather than the source's
  // date.
  setTodayDate();
}

void NamingOfAssVC::viewWillAppear(bool animated) {
  ScreenBase::viewWillAppear(animated);
  // Voice commands are armed each time the screen appears, not only on first load.
  takeVoiceCommands(AfterAcceptedCommand::nothing);
}

void NamingOfAssVC::setupUI() {
  showNonApiFlowInfo();
  auto trial = uiTrialNoTextField.lock();
  auto order = uiAssessTextField.lock();
  auto date = uiDateTextField.lock();
  for (const auto& field : {trial, order, date}) {
    // When typeOfDisplay is set, trial, order and date are locked and only DAA stays editable;
    // selectedTxt then points at DAA, so voice input goes there.
    if (field) field->setUserInteractionEnabled(!typeOfDisplay);
  }
  if (typeOfDisplay) {
    selectedTxt = uiDAAField.lock();
  } else {
    if (auto daa = uiDAAField.lock()) daa->setUserInteractionEnabled(true);
    selectedTxt = trial;
  }
  if (auto frame = uiUpperborderView.lock()) {
    frame->layer().borderWidth = 3;
    frame->layer().cornerRadius = 20;
    frame->layer().borderColor = platform::ui::Color::white();
  }
  for (const auto& button : {uiBackBtn.lock(), uiNextBtn.lock()}) {
    if (!button) continue;
    button->layer().borderWidth = 4;
    button->layer().cornerRadius = 3;
  }
}

void NamingOfAssVC::showNonApiFlowInfo() {
  CustomAlertManager manager;
  manager.delegator = sharedAs<ViewController>();
  manager.alertContent = platform::ui::localizedText("NonApiFlowAlert");
  manager.alertTitle = platform::ui::localizedText("InformationNewAss");
  manager.showNonAPIInfoAlert();
}

void NamingOfAssVC::prefillForDuplicate() {
  // A new assessment, or a missing source, leaves the fields empty; only
  // duplicateAndChangeAssessment remembers the source's ID.
  if (namingOfAssState == NamingOfAssState::createNewAssessment || !selectedAssessment) return;
  if (namingOfAssState == NamingOfAssState::duplicateAndChangeAssessment) {
    toBeDuplicateAssID = selectedAssessment->assessmentID().value_or("");
  }
  const std::string trialNumber = selectedAssessment->trialNumber().value_or("");
  std::vector<std::shared_ptr<Assessment>> sameTrial;
  try {
    // Any assessment whose ID contains the trial number text counts here, whatever its own trial
    // number is.
    sameTrial =
        appDelegate().managedObjectContext().fetch<Assessment>(assessmentsWhoseIDContains(trialNumber));
  } catch (const std::exception& error) {
    platform::console::writeLine(std::string("error=") + error.what());
    // A failed fetch is logged and leaves order and trial unfilled.
    return;
  }
  if (sameTrial.empty()) return;
  // Orders that are no whole number (a blank is accepted in the field) do not count.
  std::int64_t highest = 0;
  for (const auto& assessment : sameTrial) {
    auto order = platform::parseStrictInteger(withoutBlanks(assessment->assessmentOrder().value_or("")));
    // For example, orders "1", " 2" and "x" give a highest order of 2 and a proposal of 3.
    if (order) highest = std::max(highest, *order);
  }
  const std::int64_t proposal = highest + 1;
  // Two digits fit kOrderLength; a proposal of 100 or more falls back to "1".
  if (auto order = uiAssessTextField.lock()) order->setText(proposal < 100 ? std::to_string(proposal) : "1");
  if (auto trial = uiTrialNoTextField.lock()) trial->setText(trialNumber);
}

void NamingOfAssVC::setTodayDate() {
  const auto now = platform::Date::now();
  if (auto field = uiDateTextField.lock())
    field->setText(platform::DateFormatter::shortDateStyle().string(now));
  // The field shows the short date style, while selectedDate keeps the exact moment that prepare
  // and the copy use.
  selectedDate = now;
}

void NamingOfAssVC::getTodayDate(Object*) {
  setTodayDate();
}

void NamingOfAssVC::choiceDate(Object* sender) {
  if (auto* field = dynamic_cast<TextField*>(sender)) showDatePicker(*field);
}

void NamingOfAssVC::showDatePicker(TextField& field) {
  auto picker = std::make_shared<platform::ui::DatePicker>();
  picker->setMode(platform::ui::DatePicker::Mode::date);
  picker->setAccessibilityIdentifier("assessmentDatePicker");
  picker->setBackgroundColor(platform::ui::Color{0.82, 0.84, 0.86, 1});  // the keyboard's grey
  // Docked where the keyboard stands, the picker would cover Today on a phone held landscape: it takes the
  // room below Today instead, so that Today stays in reach while the date is picked.
  if (auto today = uiTodayBtn.lock()) {
    auto& application = platform::ui::Application::shared();
    const auto window = application.keyWindow().bounds().size;
    const double keyboard = platform::ui::keyboardHeight(application.userInterfaceIdiom(), window);
    const double belowToday = window.height - today->frameInRoot().maxY() - kRoomAboveDockedPicker;
    // For example, a window 400 high with Today ending at 250 leaves 400 − 250 − 8 = 142. Against
    // a keyboard of 160 the picker gets a height of 142; if Today ended at 330 the room would be
    // 62, which is raised to 100.
    if (belowToday < keyboard) {
      picker->setFrame(platform::ui::Rect(0, 0, window.width, std::max(belowToday, kLowestDockedPicker)));
    }
  }
  // Each change of the wheel updates the field and selectedDate at once, so no confirm step is
  // needed.
  picker->addTarget(shared_from_this(), "datePickerValueFormatter:", platform::ui::ControlEvent::valueChanged,
                    [this](Object* sender) { datePickerValueFormatter(sender); });
  // The picker replaces the keyboard for this field.
  field.setInputView(picker);
}

void NamingOfAssVC::datePickerValueFormatter(Object* sender) {
  if (auto* picker = dynamic_cast<platform::ui::DatePicker*>(sender)) applyPickedDate(*picker);
}

void NamingOfAssVC::applyPickedDate(platform::ui::DatePicker& picker) {
  if (auto field = uiDateTextField.lock()) {
    field->setText(platform::DateFormatter::shortDateStyle().string(picker.date()));
  }
  selectedDate = picker.date();
}

void NamingOfAssVC::didBeginEditing(TextField& field) {
  // selectedTxt follows focus, so spoken text and the clear and delete commands act on the field
  // last focused.
  selectedTxt = std::static_pointer_cast<TextField>(field.shared_from_this());
  field.layer().borderWidth = 2;
  for (const auto& other :
       {uiAssessTextField.lock(), uiDAAField.lock(), uiTrialNoTextField.lock(), uiDateTextField.lock()}) {
    if (other) other->layer().borderColor = platform::ui::Color::white();
  }
  field.layer().borderColor = platform::ui::Color::yellow();
}

std::optional<bool> NamingOfAssVC::shouldChangeCharactersInRange(TextField& field,
                                                                 platform::ui::TextRange range,
                                                                 const std::string& replacement) {
  auto edited = platform::ui::replacingUtf16Range(field.text(), range, replacement);
  // A range that cannot be applied to the text refuses the edit.
  if (!edited) return false;
  const int length = platform::ui::utf16Length(*edited);
  if (&field == uiTrialNoTextField.lock().get()) {
    // The limit holds for the text as shown: upper-casing can lengthen it ("ß" becomes "SS").
    std::string shown = platform::uppercased(*edited);
    if (platform::ui::utf16Length(shown) <= static_cast<int>(kTrialNumberLength))
      field.setText(std::move(shown));
    // The trial field always returns false and sets its text itself, so the upper-cased text is
    // what is shown. An edit whose upper-cased form exceeds the limit is dropped entirely.
    return false;
  }
  if (&field == uiAssessTextField.lock().get())
    return length <= kOrderLength && onlyCharactersOf(replacement, kDigits);
  if (&field == uiDAAField.lock().get()) {
    // Clearing DAA is always allowed.
    if (edited->empty()) return true;
    // A minus passes only when it leaves a one-character text, so "-" typed into an empty field is
    // accepted and "-5" can follow, but "5-" or a pasted "-1" is refused.
    return length <= kDaaLength && onlyCharactersOf(replacement, length == 1 ? kSignedDigits : kDigits);
  }
  // Typing is refused except edits that empty the field; dates come only from the picker or Today.
  if (&field == uiDateTextField.lock().get()) return edited->empty();
  return true;
}

std::optional<bool> NamingOfAssVC::shouldReturn(TextField& field) {
  std::shared_ptr<TextField> next;
  // Return moves from trial to order, from order to DAA, and from DAA or the date field to the
  // date field.
  if (&field == uiTrialNoTextField.lock().get()) {
    next = uiAssessTextField.lock();
  } else if (&field == uiAssessTextField.lock().get()) {
    next = uiDAAField.lock();
  } else {
    next = uiDateTextField.lock();
  }
  if (next) next->becomeFirstResponder();
  return true;
}

std::string NamingOfAssVC::fieldText(const std::weak_ptr<TextField>& field) const {
  auto shown = field.lock();
  // A released outlet reads as empty text and so counts as not filled.
  return shown ? shown->text() : std::string();
}

bool NamingOfAssVC::areMandatoryFieldsFilled() const {
  // DAA is not mandatory.
  return !fieldText(uiAssessTextField).empty() && !fieldText(uiTrialNoTextField).empty() &&
         !fieldText(uiDateTextField).empty();
}

// The identifier check lets through names whose layout keys equal a stored assessment's (trial T and order
// "1 " against T1), so two assessments would share one plot layout; those are refused too.
bool NamingOfAssVC::existsSameAssessmentID() const {
  const std::string trial = fieldText(uiTrialNoTextField);
  const std::string order = fieldText(uiAssessTextField);
  // The same trial + order concatenation that prepare uses as the new title.
  const std::string identifier = trial + order;
  try {
    auto& context = appDelegate().managedObjectContext();
    for (const auto& assessment : context.fetch<Assessment>(assessmentsWhoseIDContains(identifier))) {
      // The containment fetch is narrowed to exact equality here.
      if (assessment->assessmentID() == identifier) return true;
    }
    for (const auto& assessment : context.fetch<Assessment>({Assessment::kEntityName})) {
      if (withoutBlanks(assessment->trialNumber().value_or("")) == withoutBlanks(trial) &&
          withoutBlanks(assessment->assessmentOrder().value_or("")) == withoutBlanks(order)) {
        return true;
      }
    }
  } catch (const std::exception& error) {
    // A failed fetch is logged and counts as no clash, so the name goes on.
    platform::console::writeLine(std::string("error=") + error.what());
  }
  return false;
}

void NamingOfAssVC::showWarning(const std::string& key) {
  CustomAlertManager manager;
  manager.delegator = sharedAs<ViewController>();
  manager.alertContent = platform::ui::localizedText(key.c_str());
  manager.alertTitle = "";
  manager.showWarningAlert();
}

std::string NamingOfAssVC::confirmationText() const {
  const std::string daa = fieldText(uiDAAField);
  const std::string name = fieldText(uiTrialNoTextField) + "_" + platform::ui::localizedText("ass") + " " +
                           fieldText(uiAssessTextField);
  const std::string date = platform::ui::localizedText("assessmentDate") + ":" + fieldText(uiDateTextField);
  // With the device language "zh", the days line is built from fixed text around the DAA instead
  // of the localized key; otherwise it reads as the DAA, a blank and the localized text.
  const std::string days = platform::DeviceProfile::current().language == "zh"
                               ? " \u7528\u836F\u540E " + daa + "\u5929"
                               : daa + " " + platform::ui::localizedText("Daysafterapplication");
  // Three lines: the name, the date and the days after application.
  return name + "\n" + date + "\n" + days;
}

void NamingOfAssVC::clickNextBtn(Object*) {
  confirmAssessmentName();
}

void NamingOfAssVC::confirmAssessmentName() {
  // Editing ends first so that the keyboard or picker closes and the field texts are final before
  // they are checked.
  view().endEditing(true);
  // Emptiness is checked before the clash check, so an empty name never reaches the fetch.
  if (!areMandatoryFieldsFilled()) return showWarning("PleaseFILLEachFIELDMandatory");
  if (existsSameAssessmentID()) return showWarning("existsameAssessmentID");
  CustomAlertManager manager;
  manager.delegator = sharedAs<ViewController>();
  manager.alertContent = confirmationText();
  manager.alertTitle = platform::ui::localizedText("Savethefileasbelowtitle");
  manager.showYesNoAlert();
}

bool NamingOfAssVC::didClickYes() {
  proceedAfterConfirmation();
  return true;
}

void NamingOfAssVC::proceedAfterConfirmation() {
  // Every state except duplicateAndChangeAssessment, duplicateAssessment included, continues on
  // the counts screen.
  if (namingOfAssState != NamingOfAssState::duplicateAndChangeAssessment) {
    performSegue(kGoCounts, this);
    return;
  }
  showProgress(platform::ui::localizedText("creating") + "...");
  std::weak_ptr<NamingOfAssVC> weakSelf = sharedAs<NamingOfAssVC>();
  // The screen is held weakly, so if it is gone when the delay ends nothing is copied. The overlay
  // is hidden whatever the copy's outcome.
  platform::asyncAfter(kCopyDelay, [weakSelf] {
    auto self = weakSelf.lock();
    if (!self) return;
    self->duplicateWithoutChange();
    platform::ui::ProgressOverlay::hide(self->view(), true);
  });
}

void NamingOfAssVC::duplicateWithoutChange() {
  if (!selectedAssessment) return;
  // An unreadable stored list stops the copy before anything is written.
  if (auto definitions = targetDefinitionsOf(*selectedAssessment); !definitions) {
    logUnreadableTargetDefinitions(definitions.error());
    showWarning("targetDefinitionsUnreadable");
    return;
  }
  DuplicateName name{fieldText(uiTrialNoTextField), fieldText(uiAssessTextField), fieldText(uiDAAField),
                     selectedDate, toBeDuplicateAssID};
  switch (ftq::duplicateWithoutChange(appDelegate(), *selectedAssessment, name).refusal) {
    case DuplicateRefusal::none:
      break;
    case DuplicateRefusal::incompleteSource:
      showWarning("duplicateSourceIncomplete");
      return;
    case DuplicateRefusal::layoutNotSaved:
      showWarning("DuplicateNotSaved");
      return;
    case DuplicateRefusal::notStored:
      showNotice(*this, kStorageFullNotKeptKey);
      return;
  }
  // The screen is left only on success; every refusal keeps the person here with a warning.
  leave();
}

void NamingOfAssVC::prepare(platform::ui::StoryboardSegue& segue, Object*) {
  auto* counts = segue.destinationAs<NumberOfAssementAttributeVC>();
  if (!counts) return;
  AssessmentCreatingData record;
  // Trial and order are joined with no separator: "T1" and "2" give "T12".
  record.title = fieldText(uiTrialNoTextField) + fieldText(uiAssessTextField);
  record.date = selectedDate;
  record.trialNumber = fieldText(uiTrialNoTextField);
  record.assessmentOrder = fieldText(uiAssessTextField);
  record.daaNumber = fieldText(uiDAAField);
  // No GPS code is ever passed from this screen.
  record.gpsCode = "";
  // Only duplicateAssessment carries the source's counts and sets duplicateModeChange; a new
  // assessment sends the counts screen the name and date only.
  if (namingOfAssState == NamingOfAssState::duplicateAssessment && selectedAssessment) {
    record.totalNumberOfTreatment = selectedAssessment->numberOfTreatment();
    record.Repetition = selectedAssessment->numberOfRepetition();
    record.noOfAssTarget = selectedAssessment->numberOfTarget();
    record.noOfSubSamples = selectedAssessment->numberOfSubSample();
    counts->selectedAssessment = selectedAssessment;
    counts->duplicateModeChange = true;
  }
  counts->assessment = record;
}

void NamingOfAssVC::clickBackBtn(Object*) {
  leave();
}

void NamingOfAssVC::leave() {
  leaveScreen(*this);
}

void NamingOfAssVC::rearmVoiceControl() {
  rearmVoiceControlLater(sharedAs<NamingOfAssVC>(), kRearmDelay, "restart Listening");
}

bool NamingOfAssVC::speechRecognized(const std::string& word, const std::string& text) {
  const auto heard = HeardWord::recognize(word, text);
  if (!heard) return false;
  const std::string& spoken = heard->spoken();
  auto stored = [&](const char* name) { return heard->storedWord(name); };
  auto selectField = [&](const std::weak_ptr<TextField>& weakField) {
    if (auto field = weakField.lock()) {
      field->becomeFirstResponder();
      selectedTxt = field;
    }
    rearmVoiceControl();
    return true;
  };
  // Command words are tried first, then the voice gate, then field names, then date, clear and
  // delete; anything left is taken as input.
  if (heard->is("back")) return clickBackBtn(nullptr), true;
  if (heard->is("next")) return clickNextBtn(nullptr), false;
  if (heard->is("yes")) return answerQuestionOnScreen(SpokenAnswer::yes), true;
  if (heard->is("no")) return answerQuestionOnScreen(SpokenAnswer::no), false;
  if (switchVoiceGate(*heard)) return false;
  auto contains = [&](const std::string& value) {
    // True when the spoken text appears within the value; an empty spoken text never matches.
    return !spoken.empty() && value.find(spoken) != std::string::npos;
  };
  if (!stored("trialNo").empty() && contains(stored("trialNo"))) return selectField(uiTrialNoTextField);
  // The trial word is compared as stored; the order and DAA words are upper-cased first.
  if (!stored("orderOfAssessment").empty() && contains(platform::uppercased(stored("orderOfAssessment")))) {
    return selectField(uiAssessTextField);
  }
  if (!stored("daa").empty() && contains(platform::uppercased(stored("daa")))) return selectField(uiDAAField);
  if (heard->is("date")) {
    if (auto field = uiDateTextField.lock()) {
      field->becomeFirstResponder();
      showDatePicker(*field);
    }
    return true;
  }
  if (heard->is("clear")) {
    if (selectedTxt) selectedTxt->setText("");
    rearmVoiceControl();
    return true;
  }
  if (heard->is("delete")) {
    if (selectedTxt && !selectedTxt->text().empty()) {
      // Removes the last character as lastCharacterRange gives it, so a character made of several
      // UTF-16 units goes in one step.
      auto shortened = platform::ui::replacingUtf16Range(
          selectedTxt->text(), platform::ui::lastCharacterRange(selectedTxt->text()), "");
      if (shortened) selectedTxt->setText(*shortened);
    }
    return false;
  }
  // Spoken input: a command word stands for its stored value.
  const std::string lowered = platform::lowercased(text);
  // When the lowered text is itself a command key, its stored word is entered instead of the raw
  // text.
  const std::string input = heard->keys().contains(lowered) ? heard->storedWord(lowered) : text;
  if (selectedTxt && selectedTxt == uiTrialNoTextField.lock()) {
    std::string compact = input;
    std::erase_if(compact, [](unsigned char c) { return std::isspace(c) != 0; });
    // All whitespace is removed and the text is cut to kTrialNumberLength UTF-16 units.
    selectedTxt->setText(platform::toUTF8(platform::toUTF16(compact).substr(0, kTrialNumberLength)));
  } else {
    enterSpokenNumber(input);
  }
  return false;
}

void NamingOfAssVC::enterSpokenNumber(const std::string& text) {
  if (!selectedTxt) return;
  std::size_t length = 0;
  if (selectedTxt == uiAssessTextField.lock()) length = kOrderLength;
  if (selectedTxt == uiDAAField.lock()) length = kDaaLength;
  // Trial and date are not number fields, so nothing is entered into them here.
  if (length == 0) return;
  // When spokenNumberForField yields nothing, the field keeps its text.
  if (auto number = spokenNumberForField(text, length)) selectedTxt->setText(*number);
}

}  // namespace ftq
