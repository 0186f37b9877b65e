/*
 * Packs the category and the optional value into JSON parameters and passes them, with the event's
 * name, to the platform's analytics client.
 */
#include "AnalyticsHelper.h"

#include "platform/telemetry/outside_clients.h"

namespace ftq {

void AnalyticsHelper::logEvent(const std::string& category, const std::string& name,
                               std::optional<std::int64_t> value) {
  // The key "value" is always present; it stays null when no value is given.
  nlohmann::json parameters{{"category", category}, {"value", nullptr}};
  if (value) parameters["value"] = *value;
  platform::telemetry::AnalyticsClient::logEvent(name, parameters);
}

}  // namespace ftq
