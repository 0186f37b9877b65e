#pragma once

#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// Stand-ins for the three outside services the application starts at launch: the usage-and-crash-report
// client, the map component and the analytics client. They send nothing anywhere; they record what they
// were given, in order, so the application's start-up can be checked and a person can see what happened.
namespace platform::telemetry {

// Every call the three clients receive, in the order received ("UsageReportClient.start", ...).
class CallJournal {
 public:
  static CallJournal& shared();
  void record(std::string call);
  std::vector<std::string> calls() const;
  void clear();

 private:
  std::vector<std::string> calls_;
};

enum class UsageReportService { Analytics, Crashes };

class UsageReportClient {
 public:
  static void start(const std::string& appSecret, const std::vector<UsageReportService>& services);
  static bool isStarted();
  static std::string appSecret();
  static std::vector<UsageReportService> services();
  static void resetForTesting();
};

class MapServices {
 public:
  static void provideAPIKey(const std::string& key);
  static std::optional<std::string> apiKey();
  static void resetForTesting();
};

class AnalyticsClient {
 public:
  // The launch argument that switches the client's debug mode on; it must be among the process's
  // arguments when configure() runs.
  static constexpr const char* kDebugLaunchArgument = "-FTQAnalyticsDebugEnabled";

  // Default configuration; reads the debug switch from the process's arguments as they are now.
  static void configure();
  static bool isConfigured();

  struct Event {
    std::string name;
    nlohmann::json parameters;
  };
  // Logs one event. It is kept in memory and appended as one JSON line to
  // <container>/Library/Logs/analytics-events.jsonl, so a person can read what was logged. Any thread.
  static void logEvent(const std::string& name, const nlohmann::json& parameters);
  static std::vector<Event> loggedEvents();
  static std::filesystem::path eventFile();
  static bool isDebugEnabled();
  static void resetForTesting();
};

}  // namespace platform::telemetry
