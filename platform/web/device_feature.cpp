#include "platform/web/device_feature.h"

#include "platform/foundation/main_queue.h"
#include "platform/web/web_host.h"

namespace platform::web {

void BrowserPage::sayForTheMoment(const std::string& reason, std::vector<std::string> fillings) {
  moment_.push_back(
      {{{"reason", reason}, {"fillings", std::move(fillings)}}, platform::MainQueue::shared().now()});
  // A task when the moment is over makes the pages' watcher describe the screen without the line.
  platform::MainQueue::shared().asyncAfter(kMomentSeconds, [] {});
}

void BrowserPage::finishDescription(nlohmann::json& browser) {
  if (asked_) browser["page"] = lastInputPage_;
  const double now = platform::MainQueue::shared().now();
  std::erase_if(moment_, [now](const MomentLine& line) { return now - line.since >= kMomentSeconds; });
  nlohmann::json lines = nlohmann::json::array();
  for (const auto& line : moment_) lines.push_back(line.words);
  browser["moment"] = std::move(lines);
}

}  // namespace platform::web
