/*
 * A share sheet that shows the joined items as text and offers three choices: copy them to a
 * process-wide pasteboard, save them as a text file in the documents folder, or cancel. loadView
 * builds a dimming view with the sheet centred at the bottom of the screen, or on a pad next to
 * the source view. Each button calls choose, which performs the activity, dismisses the sheet, and
 * then reports the activity and whether it completed to completionWithItemsHandler.
 */
#include "platform/ui/activity_view_controller.h"

#include <algorithm>

#include "platform/foundation/console.h"
#include "platform/foundation/container.h"
#include "platform/foundation/file_io.h"
#include "platform/foundation/system_text.h"
#include "platform/ui/application.h"
#include "platform/ui/label.h"

namespace platform::ui {
namespace {

constexpr double kSheetWidth = 320;
constexpr double kInset = 16;
constexpr double kPreviewHeight = 88;
constexpr double kButtonHeight = 48;
constexpr double kTitleHeight = 28;

// The sheet's own words.
constexpr SystemText kCopy{"Copy", "Kopieren"};
constexpr SystemText kSaveToFiles{"Save to Files", "In Dateien sichern"};
constexpr SystemText kSharedText{"Shared text", "Geteilter Text"};

// The preview shows the whole text where the screen has room: its height follows the lines the text takes,
// reckoned generously (long words such as links wrap early).
constexpr double kPreviewLineHeight = 17;
constexpr std::size_t kPreviewCharactersPerLine = 32;
// Each newline-separated line counts as at least one preview line, and a long one as one per 32
// characters rounded up: 70 characters give 101/32 = 3. Empty text counts as one line, and so does
// the empty piece after a trailing newline.
double estimatedPreviewLines(const std::string& text) {
  double lines = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines +=
        std::max<std::size_t>(1, (end - start + kPreviewCharactersPerLine - 1) / kPreviewCharactersPerLine);
    start = end + 1;
  }
  return lines;
}

// A file name from the subject: no folder separators, no leading dot, never empty.
std::string fileStem(const std::string& subject) {
  std::string stem;
  for (char c : subject) stem += (c == '/' || c == '\\' || c == '\0' || c == ':') ? '-' : c;
  // Leading dots and spaces are dropped, so "../a/b" becomes "..-a-b" above and then "-a-b" here.
  stem.erase(0, stem.find_first_not_of(". "));
  if (stem.size() > 100) stem.resize(100);
  return stem.empty() ? inDeviceLanguage(kSharedText) : stem;
}

}  // namespace

Pasteboard& Pasteboard::general() {
  static Pasteboard pasteboard;
  return pasteboard;
}

void Pasteboard::setString(std::string text) {
  string_ = std::move(text);
  // The count rises on every set, so copying the same text again still shows as a change.
  ++changeCount_;
}

void Pasteboard::resetForTesting() {
  string_.reset();
  changeCount_ = 0;
}

SavedToFiles& SavedToFiles::shared() {
  static SavedToFiles files;
  return files;
}

void SavedToFiles::note(std::filesystem::path file) {
  lastFile_ = std::move(file);
  ++changeCount_;
}

void SavedToFiles::resetForTesting() {
  lastFile_.reset();
  changeCount_ = 0;
}

ActivityViewController::ActivityViewController(std::vector<std::string> items) : items_(std::move(items)) {
  setModalPresentationStyle(ModalPresentationStyle::overFullScreen);
}

// Only the "Subject" key is kept; it becomes both the sheet's title and the saved file's name.
void ActivityViewController::setValue(const std::string& value, const std::string& key) {
  if (key == "Subject") subject_ = value;
}

std::string ActivityViewController::joinedText() const {
  std::string text;
  for (const auto& item : items_) {
    // A newline goes between items unless the text already ends with one: ["a", "b\n", "c"] joins
    // as "a\nb\nc".
    if (!text.empty() && !text.ends_with('\n')) text += '\n';
    text += item;
  }
  return text;
}

void ActivityViewController::loadView() {
  const Size screen = Application::shared().screenSize();
  auto dimming = std::make_shared<View>(Rect(Point{}, screen));
  dimming->setBackgroundColor(Color::black().withAlpha(0.3));
  auto sheet = std::make_shared<View>();
  sheet->setBackgroundColor(Color::white(0.97));
  sheet->layer().cornerRadius = 13;
  sheet->setAccessibilityIdentifier("shareSheet");
  dimming->addSubview(sheet);

  const double width = kSheetWidth - 2 * kInset;
  auto title = make<Label>(Rect(kInset, 12, width, kTitleHeight));
  title->setText(subject_);
  title->setFont(Font::boldSystem(17));
  title->setTextAlignment(TextAlignment::center);
  sheet->addSubview(title);
  // This is everything on the sheet except the preview: top margin, title, gap, three buttons and
  // bottom margin, which add up to 204 points.
  const double choicesHeight = 12 + kTitleHeight + 8 + 3 * kButtonHeight + 12;
  // The preview grows with its text from 88 points up to whatever the screen leaves after the
  // choices and 24 points of margin; on a 667-point screen that limit is 667 - 24 - 204 = 439.
  const double previewHeight =
      std::clamp(estimatedPreviewLines(joinedText()) * kPreviewLineHeight, kPreviewHeight,
                 std::max(kPreviewHeight, screen.height - 24 - choicesHeight));
  auto preview = make<Label>(Rect(kInset, 12 + kTitleHeight, width, previewHeight));
  preview->setText(joinedText());
  preview->setFont(Font::system(13));
  preview->setTextColor(Color::darkGray());
  preview->setNumberOfLines(0);
  preview->setAccessibilityIdentifier("shareSheet.preview");
  sheet->addSubview(preview);

  double y = 12 + kTitleHeight + previewHeight + 8;
  auto addChoice = [&](const std::string& titleText, const std::string& identifier,
                       const std::string& activity, bool bold) {
    auto button = make<Button>(Rect(0, y, kSheetWidth, kButtonHeight));
    button->setTitle(titleText);
    button->setAccessibilityIdentifier(identifier);
    if (bold) button->titleLabel().setFont(Font::boldSystem(17));
    auto separator = make<View>(Rect(0, y, kSheetWidth, 0.5));
    separator->setBackgroundColor(Color::lightGray());
    // The action calls choose with the activity captured by value; the cancel choice passes an
    // empty activity, which choose reports as not completed.
    button->addTarget(shared_from_this(), "choose:" + activity, ControlEvent::touchUpInside,
                      [this, activity](Object*) { choose(activity); });
    sheet->addSubview(separator);
    sheet->addSubview(button);
    y += kButtonHeight;
  };
  addChoice(inDeviceLanguage(kCopy), "shareSheet.copy", kCopyActivity, false);
  addChoice(inDeviceLanguage(kSaveToFiles), "shareSheet.save", kSaveToFilesActivity, false);
  addChoice(inDeviceLanguage(kCancelText), "shareSheet.cancel", "", true);

  // By default the sheet sits centred at the bottom, 12 points above the screen's edge.
  Rect frame((screen.width - kSheetWidth) / 2, screen.height - y - 12, kSheetWidth, y);
  auto anchor = sourceView_.lock();
  if (Application::shared().userInterfaceIdiom() == UserInterfaceIdiom::pad && anchor) {
    const Rect at = anchor->frameInRoot();
    const double x =
        std::clamp(at.midX() - kSheetWidth / 2, 8.0, std::max(8.0, screen.width - kSheetWidth - 8));
    const double below = at.maxY() + 8;
    // The sheet goes below the anchor when it fits there, and otherwise above it, but never closer
    // than 8 points to the top.
    frame = Rect(x, below + y <= screen.height ? below : std::max(8.0, at.minY() - 8 - y), kSheetWidth, y);
  }
  sheet->setFrame(frame);
  setView(dimming);
}

void ActivityViewController::choose(const std::string& activity) {
  // Without this check, a second tap while the sheet is leaving would perform the activity twice.
  if (isBeingDismissed()) return;
  bool completed = false;
  if (activity == kCopyActivity) {
    Pasteboard::general().setString(joinedText());
    completed = true;
  } else if (activity == kSaveToFilesActivity) {
    completed = saveToDocuments();
  }
  // The handler is copied now, so dismiss's completion reports to the handler that was set when
  // the choice was made.
  auto handler = completionWithItemsHandler;
  dismiss(true, [handler, activity, completed] {
    if (handler) handler(activity, completed);
  });
}

bool ActivityViewController::saveToDocuments() {
  const std::filesystem::path folder = Container::current().documentsDirectory();
  std::error_code error;
  const std::string stem = fileStem(subject_);
  std::filesystem::path file = folder / (stem + ".txt");
  // Never over an earlier file: "Name 2.txt", "Name 3.txt", ...
  for (int number = 2; std::filesystem::exists(file, error); ++number) {
    file = folder / (stem + " " + std::to_string(number) + ".txt");
  }
  if (!writeFileAtomically(file, joinedText())) {
    console::writeLine("Share: " + file.string() + " could not be written");
    return false;
  }
  // The saved file is kept on the controller and also noted in the shared record, which counts
  // each save.
  savedFile_ = file;
  SavedToFiles::shared().note(file);
  return true;
}

}  // namespace platform::ui
