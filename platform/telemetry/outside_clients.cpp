/*
 * Keeps, in process-wide state, what the three clients were given and a journal of each call they
 * received, in order. One mutex guards both the journal and the clients' state. Each setter
 * updates the state under that mutex, releases it, and only then records its call, because the
 * journal takes the same mutex. The resetForTesting methods return each client's state to its
 * starting values. logEvent also appends every event as a JSON line to a file in the container.
 */
#include "outside_clients.h"

#include <algorithm>
#include <mutex>

#include "platform/foundation/container.h"
#include "platform/foundation/file_io.h"
#include "platform/foundation/process_info.h"

namespace platform::telemetry {
namespace {

// A function-local static is created on first use, so the mutex exists before any caller needs it,
// whatever the order of static initialization.
std::mutex& stateMutex() {
  static std::mutex mutex;
  return mutex;
}

// The fields of all three clients; every one is read and written only while stateMutex is held.
struct ClientState {
  bool usageStarted = false;
  std::string usageSecret;
  std::vector<UsageReportService> usageServices;
  std::optional<std::string> mapKey;
  bool analyticsConfigured = false;
  bool analyticsDebug = false;
  std::vector<AnalyticsClient::Event> events;
};

ClientState& state() {
  static ClientState clients;
  return clients;
}

}  // namespace

CallJournal& CallJournal::shared() {
  static CallJournal journal;
  return journal;
}

void CallJournal::record(std::string call) {
  std::lock_guard lock(stateMutex());
  calls_.push_back(std::move(call));
}

std::vector<std::string> CallJournal::calls() const {
  std::lock_guard lock(stateMutex());
  return calls_;
}

void CallJournal::clear() {
  std::lock_guard lock(stateMutex());
  calls_.clear();
}

void UsageReportClient::start(const std::string& appSecret, const std::vector<UsageReportService>& services) {
  {
    std::lock_guard lock(stateMutex());
    state().usageStarted = true;
    state().usageSecret = appSecret;
    state().usageServices = services;
  }
  // This runs outside the lock because record takes the same non-recursive mutex, and holding it
  // here would deadlock.
  CallJournal::shared().record("UsageReportClient.start");
}

bool UsageReportClient::isStarted() {
  std::lock_guard lock(stateMutex());
  return state().usageStarted;
}

std::string UsageReportClient::appSecret() {
  std::lock_guard lock(stateMutex());
  return state().usageSecret;
}

std::vector<UsageReportService> UsageReportClient::services() {
  std::lock_guard lock(stateMutex());
  return state().usageServices;
}

void UsageReportClient::resetForTesting() {
  // Only the client's state is cleared; the journal keeps its calls until CallJournal::clear.
  std::lock_guard lock(stateMutex());
  state().usageStarted = false;
  state().usageSecret.clear();
  state().usageServices.clear();
}

void MapServices::provideAPIKey(const std::string& key) {
  {
    std::lock_guard lock(stateMutex());
    state().mapKey = key;
  }
  CallJournal::shared().record("MapServices.provideAPIKey");
}

std::optional<std::string> MapServices::apiKey() {
  std::lock_guard lock(stateMutex());
  return state().mapKey;
}

void MapServices::resetForTesting() {
  std::lock_guard lock(stateMutex());
  state().mapKey.reset();
}

void AnalyticsClient::configure() {
  const auto processArguments = ProcessInfo::shared().arguments();
  {
    std::lock_guard lock(stateMutex());
    state().analyticsConfigured = true;
    // Debug is on only when the exact launch argument appears among the arguments, which were read
    // before locking.
    state().analyticsDebug = std::find(processArguments.begin(), processArguments.end(),
                                       std::string(kDebugLaunchArgument)) != processArguments.end();
  }
  CallJournal::shared().record("AnalyticsClient.configure");
}

bool AnalyticsClient::isConfigured() {
  std::lock_guard lock(stateMutex());
  return state().analyticsConfigured;
}

bool AnalyticsClient::isDebugEnabled() {
  std::lock_guard lock(stateMutex());
  return state().analyticsDebug;
}

void AnalyticsClient::resetForTesting() {
  std::lock_guard lock(stateMutex());
  state().analyticsConfigured = false;
  state().analyticsDebug = false;
  state().events.clear();
}

std::filesystem::path AnalyticsClient::eventFile() {
  // The path lies in the Library/Logs folder of whichever container is current at the time of each
  // call.
  return Container::current().root() / "Library" / "Logs" / "analytics-events.jsonl";
}

void AnalyticsClient::logEvent(const std::string& name, const nlohmann::json& parameters) {
  const nlohmann::json line{{"event", name}, {"parameters", parameters}};
  const auto file = eventFile();
  // The lock stays held through the file write, so lines reach the file in the same order as the
  // events kept in memory.
  std::lock_guard lock(stateMutex());
  state().events.push_back({name, parameters});
  // The log is for people to read; a folder that cannot be written loses the line, not the event. It
  // tells what the person did, so it is theirs only.
  Container::current().existingDirectory(std::filesystem::path("Library") / "Logs");
  appendToOwnerOnlyFile(file, line.dump() + "\n");
}

std::vector<AnalyticsClient::Event> AnalyticsClient::loggedEvents() {
  std::lock_guard lock(stateMutex());
  return state().events;
}

}  // namespace platform::telemetry
