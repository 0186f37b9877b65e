#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/view_controller.h"

namespace platform::ui {

// The system's pasteboard. The browser host hands each new text to the page's clipboard.
class Pasteboard {
 public:
  static Pasteboard& general();
  void setString(std::string text);
  const std::optional<std::string>& string() const { return string_; }
  // Grows with every change, so a reader can tell a new text from the one it has seen.
  int changeCount() const { return changeCount_; }
  void resetForTesting();

 private:
  std::optional<std::string> string_;
  int changeCount_ = 0;
};

// What the share sheet saved to Files: the latest file, for the host to tell the person where it went.
class SavedToFiles {
 public:
  static SavedToFiles& shared();
  void note(std::filesystem::path file);
  const std::optional<std::filesystem::path>& lastFile() const { return lastFile_; }
  // Grows with every save, so a reader can tell a new save from the one it has told.
  int changeCount() const { return changeCount_; }
  void resetForTesting();

 private:
  std::optional<std::filesystem::path> lastFile_;
  int changeCount_ = 0;
};

// The share sheet for text items: copy them to the pasteboard, save them as a text file in Documents,
// or cancel. Presented over the screen; on a tablet it stands beside its anchor view as a popover, on a
// phone at the bottom. Each choice closes the sheet (animated); the completion handler then hears the
// activity ("copy", "saveToFiles", or "" for cancel) and whether it was done.
class ActivityViewController : public ViewController {
 public:
  static constexpr const char* kCopyActivity = "copy";
  static constexpr const char* kSaveToFilesActivity = "saveToFiles";
  using CompletionHandler = std::function<void(const std::string& activity, bool completed)>;

  // Texts only: the application's sharing needs nothing else.
  explicit ActivityViewController(std::vector<std::string> items);
  std::string_view platformClassName() const override { return "ActivityViewController"; }

  const std::vector<std::string>& items() const { return items_; }
  // Key-value coding as the platform has it: "Subject" names the shared text (the file's name).
  void setValue(const std::string& value, const std::string& key);
  const std::string& subject() const { return subject_; }
  // The view a popover points at; without one it stands in the middle of the screen.
  void setSourceView(std::weak_ptr<View> view) { sourceView_ = std::move(view); }
  CompletionHandler completionWithItemsHandler;

  // The file the last "save" wrote.
  const std::optional<std::filesystem::path>& savedFile() const { return savedFile_; }

  void loadView() override;

 private:
  std::string joinedText() const;
  void choose(const std::string& activity);
  bool saveToDocuments();

  std::vector<std::string> items_;
  std::string subject_;
  std::weak_ptr<View> sourceView_;
  std::optional<std::filesystem::path> savedFile_;
};

}  // namespace platform::ui
