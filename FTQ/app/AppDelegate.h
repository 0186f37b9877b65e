#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/store/context.h"
#include "platform/store/coordinator.h"
#include "platform/store/model.h"

namespace ftq {

// The application's one delegate: starts the outside services at launch, owns the object store (built on
// first use) and saves it when the application terminates, and carries the per-process counters.
class AppDelegate {
 public:
  // What the application does when its store cannot be opened: the log line is written and the process
  // ends. Tests replace it (with one that throws) to see the fatal path.
  using FatalHandler = std::function<void(const std::string& logLine)>;

  AppDelegate();
  ~AppDelegate();
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  // The delegate of the running application; the entry point registers it.
  static AppDelegate& shared();
  // The same, or nothing before the application started.
  static AppDelegate* sharedIfStarted();
  static void setShared(AppDelegate* delegate);

  // Application callbacks.
  bool didFinishLaunching();
  bool openURL(const std::string& url);
  void willResignActive() {}
  void didEnterBackground();
  void willEnterForeground() {}
  void didBecomeActive() {}
  void willTerminate();

  // Photos taken and memo edits begun in value entry since the library screen last reported them.
  int photoCapturedPerAssesment = 0;
  int notesCapturedPerAssesment = 0;

  // The object store stack, each part built on its first use.
  const std::filesystem::path& applicationDocumentsDirectory();
  std::shared_ptr<const platform::store::ObjectModel> managedObjectModel();
  const std::filesystem::path& applicationSupportDirectory();
  std::shared_ptr<platform::store::PersistentStoreCoordinator> persistentStoreCoordinator();
  platform::store::ManagedObjectContext& managedObjectContext();
  // Stores the context's pending changes; true when they are stored (or none were pending). When the
  // store refuses them (the device's storage full), the refusal is written to the console, the changes are
  // taken back in the context, so that every object shows what is stored again, and false is returned: the
  // caller shows the stored values and tells the person that the change was not kept.
  [[nodiscard]] bool saveContext();
  // How many saves the store has refused since start: work that saves inside (a build, a copy) and gives
  // back nothing tells by it whether the device's storage was the reason.
  std::uint64_t refusedSaves() const { return refusedSaves_; }

  // What the store has to tell the person, in the device's language, each once: a log it set aside at the
  // open (changes kept beside the store that were not taken in, and the file they are kept in), and a log
  // that keeps growing because the record beside the store cannot be written. Taken by the screen that
  // shows them; `storeNoticesWaiting` is called whenever one is added.
  std::vector<std::string> takeStoreNotices();
  std::function<void()> storeNoticesWaiting;

  std::optional<std::string> appDisplayName() const;
  std::string savedLoginEmail() const;
  bool isConditionsOfUseAccepted() const;

  void setFatalHandlerForTesting(FatalHandler handler) { fatalHandler_ = std::move(handler); }
  // The fatal path of a store that cannot be opened: the log line is written and the process ends with a
  // failure status, without a core dump and without touching the container further.
  [[noreturn]] void fatal(const std::string& logLine);

  // Hooks filled by later screens: the sign-in library's redirect hand-off and the voice controller.
  std::function<bool(const std::string& url)> signInRedirectHandler;
  std::function<void()> backgroundEntered;

  static constexpr const char* kStoreFileName = "VRDCoreData.sqlite";

 private:
  // The line a start ends with when the earlier store cannot be moved; nothing when it moved or was not
  // there.
  [[nodiscard]] std::optional<std::string> moveEarlierStoreIfPresent(const std::filesystem::path& storeURL);

  std::optional<std::filesystem::path> documentsDirectory_;
  std::shared_ptr<const platform::store::ObjectModel> model_;
  std::optional<std::filesystem::path> supportDirectory_;
  std::shared_ptr<platform::store::PersistentStoreCoordinator> coordinator_;
  std::unique_ptr<platform::store::ManagedObjectContext> context_;
  FatalHandler fatalHandler_;
  std::uint64_t refusedSaves_ = 0;
  void addStoreNotice(std::string text);
  std::vector<std::string> storeNotices_;
};

// The notification names the voice-command controller posts.
inline constexpr const char* kSpeechRecognitionActivationNotification = "speechRecognitionActivation";
inline constexpr const char* kTextToSpeechForNumbersNotification = "textToSpeechForNumbers";

}  // namespace ftq
