#include "AppDelegate.h"

#include <cstdlib>
#include <system_error>
#include <utility>

#include "FTQ/app/entities.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/console.h"
#include "platform/foundation/container.h"
#include "platform/foundation/error.h"
#include "platform/foundation/file_io.h"
#include "platform/foundation/process_info.h"
#include "platform/foundation/user_defaults.h"
#include "platform/store/store_copy.h"
#include "platform/telemetry/outside_clients.h"
#include "platform/ui/application.h"
#include "platform/ui/resources.h"

namespace ftq {
namespace fs = std::filesystem;

namespace {

AppDelegate* sharedDelegate = nullptr;

std::string unresolvedErrorLine(const platform::Error& error) {
  return "Unresolved error " + error.description() + ", " + error.userInfoDescription();
}

constexpr const char* kLogSetAsideKey = "StoreLogSetAside";

// The message with its "%@" replaced.
std::string withArgument(const std::string& message, const std::string& argument) {
  std::string text = message;
  if (const auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, argument);
  return text;
}

// What lies beneath an error, at the bottom: SQLite's own words ("database or disk is full").
std::string deepestReason(const platform::Error& error) {
  const platform::Error* deepest = &error;
  while (deepest->underlying) deepest = deepest->underlying.get();
  return deepest->localizedDescription();
}

}  // namespace

AppDelegate::AppDelegate()
    : fatalHandler_([](const std::string& logLine) { platform::console::writeLine(logLine); }) {}

AppDelegate::~AppDelegate() {
  if (sharedDelegate == this) sharedDelegate = nullptr;
}

AppDelegate& AppDelegate::shared() {
  if (!sharedDelegate) throw std::logic_error("AppDelegate::shared() before the application started");
  return *sharedDelegate;
}

AppDelegate* AppDelegate::sharedIfStarted() {
  return sharedDelegate;
}

void AppDelegate::setShared(AppDelegate* delegate) {
  sharedDelegate = delegate;
}

bool AppDelegate::didFinishLaunching() {
  using namespace platform::telemetry;
  const auto& bundle = platform::Bundle::main();

  platform::ui::Application::shared().setIdleTimerDisabled(true);
  UsageReportClient::start(bundle.infoString("FTQUsageReportSecret").value_or(""),
                           {UsageReportService::Analytics, UsageReportService::Crashes});
  MapServices::provideAPIKey(bundle.infoString("FTQMapAPIKey").value_or(""));

  // The analytics client reads its debug switch from the process's arguments when it is configured.
  auto arguments = platform::ProcessInfo::shared().arguments();
  arguments.emplace_back(AnalyticsClient::kDebugLaunchArgument);
  platform::ProcessInfo::shared().setArguments(std::move(arguments));
  AnalyticsClient::configure();
  return true;
}

bool AppDelegate::openURL(const std::string& url) {
  return signInRedirectHandler ? signInRedirectHandler(url) : false;
}

void AppDelegate::didEnterBackground() {
  if (backgroundEntered) backgroundEntered();
}

// A refused save at the end is told on the console (nobody sees an alert any more) and taken back.
void AppDelegate::willTerminate() {
  static_cast<void>(saveContext());
}

const fs::path& AppDelegate::applicationDocumentsDirectory() {
  if (!documentsDirectory_) documentsDirectory_ = platform::Container::current().documentsDirectory();
  return *documentsDirectory_;
}

std::shared_ptr<const platform::store::ObjectModel> AppDelegate::managedObjectModel() {
  if (!model_) {
    auto path = platform::Bundle::main().pathForResource("Zedi", "momd");
    if (path) model_ = platform::store::ObjectModel::load(*path);
    if (!model_) throw std::logic_error("the object model resource \"Zedi.momd\" is missing or damaged");
  }
  return model_;
}

const fs::path& AppDelegate::applicationSupportDirectory() {
  if (!supportDirectory_) supportDirectory_ = platform::Container::current().applicationSupportDirectory();
  return *supportDirectory_;
}

// Moves a store left by an earlier version into the documents folder whole or not at all: it is copied
// through SQLite, which applies its log, and its files are deleted only once the copy is in place. A failed
// move leaves them as they were and writes nothing, so the next start tries again; the line that says so is
// returned, for the start to end with.
std::optional<std::string> AppDelegate::moveEarlierStoreIfPresent(const fs::path& storeURL) {
  const auto displayName = appDisplayName();
  if (!displayName) return std::nullopt;
  const fs::path earlierFolder = applicationSupportDirectory() / *displayName;
  std::error_code ignored;
  const bool hasDatabase = fs::exists(earlierFolder / "db", ignored);
  const bool hasLog = fs::exists(earlierFolder / "db-wal", ignored);
  if (!hasDatabase || !hasLog) return std::nullopt;

  if (!storeURL.parent_path().empty()) platform::createPrivateDirectories(storeURL.parent_path());
  if (auto failure = platform::store::copyStoreFile(earlierFolder / "db", storeURL)) {
    return "Error moving the earlier store " + (earlierFolder / "db").string() + " to " + storeURL.string() +
           ": " + failure->localizedDescription() + " It stays where it is, and the next start tries again.";
  }
  for (const char* name : {"db", "db-wal", "db-shm"}) {
    const fs::path earlier = earlierFolder / name;
    std::error_code error;
    if (!fs::remove(earlier, error) && error) {
      platform::console::writeLine("Error removing " + earlier.string() + ": " + error.message());
    }
  }
  return std::nullopt;
}

std::shared_ptr<platform::store::PersistentStoreCoordinator> AppDelegate::persistentStoreCoordinator() {
  if (coordinator_) return coordinator_;
  auto coordinator = std::make_shared<platform::store::PersistentStoreCoordinator>(managedObjectModel());
  const fs::path storeURL = applicationDocumentsDirectory() / kStoreFileName;
  std::error_code ignored;
  if (!fs::exists(storeURL, ignored)) {
    // Without the earlier store no empty one is made in its place: the next start would not look for it.
    if (auto failedMove = moveEarlierStoreIfPresent(storeURL)) fatal(*failedMove);
  }

  platform::store::StoreOptions options;
  options.migrateAutomatically = true;
  options.inferMappingAutomatically = true;
  if (auto failure = coordinator->addSQLiteStore(storeURL, options)) {
    fatal("The saved data of the container " + platform::Container::current().root().string() +
          " cannot be opened (" + storeURL.filename().string() + ": " + deepestReason(*failure) +
          "); nothing in it was changed.");
  }
  coordinator_ = std::move(coordinator);
  for (const auto& aside : coordinator_->logsSetAside())
    addStoreNotice(withArgument(platform::ui::localizedText(kLogSetAsideKey), aside.filename().string()));
  return coordinator_;
}

platform::store::ManagedObjectContext& AppDelegate::managedObjectContext() {
  if (!context_) {
    context_ = std::make_unique<platform::store::ManagedObjectContext>(persistentStoreCoordinator());
    registerEntityClasses(*context_);
  }
  return *context_;
}

void AppDelegate::addStoreNotice(std::string text) {
  storeNotices_.push_back(std::move(text));
  if (storeNoticesWaiting) storeNoticesWaiting();
}

std::vector<std::string> AppDelegate::takeStoreNotices() {
  return std::exchange(storeNotices_, {});
}

bool AppDelegate::saveContext() {
  auto& context = managedObjectContext();
  if (!context.hasChanges()) return true;
  auto failure = context.save();
  if (!failure) return true;
  platform::console::writeLine(unresolvedErrorLine(*failure));
  context.rollback();
  ++refusedSaves_;
  return false;
}

void AppDelegate::fatal(const std::string& logLine) {
  fatalHandler_(logLine);
  // Nothing else runs: no destructor of a half-started application, no handler that writes a file.
  std::_Exit(EXIT_FAILURE);
}

std::optional<std::string> AppDelegate::appDisplayName() const {
  return platform::Bundle::main().infoString("CFBundleDisplayName");
}

std::string AppDelegate::savedLoginEmail() const {
  return platform::UserDefaults::standard().string("LoginEmail").value_or("");
}

bool AppDelegate::isConditionsOfUseAccepted() const {
  const auto version = platform::Bundle::main().infoString("CFBundleShortVersionString");
  const auto accepted = platform::UserDefaults::standard().string("COUAcceptedVersion");
  if (!accepted) return false;
  platform::console::writeLine("defaults savedString: " + *accepted);
  return version && *accepted == *version;
}

}  // namespace ftq
