#pragma once

#include <optional>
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
  static bool isDebugEnabled();
  static void resetForTesting();
};

}  // namespace platform::telemetry
