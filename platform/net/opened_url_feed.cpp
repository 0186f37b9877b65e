/*
 * Returns the application's recorded opened URLs that lie past a saved count, then moves the count
 * to the end of the list.
 */
#include "platform/net/opened_url_feed.h"

#include "platform/ui/application.h"

namespace platform::net {

std::vector<std::string> OpenedURLFeed::takeNewURLs() {
  const std::vector<std::string>& opened = ui::Application::shared().openedURLs();
  // A list shorter than the count means the application was reset, so the feed starts over from
  // its first URL.
  if (opened.size() < taken_) taken_ = 0;
  std::vector<std::string> fresh(opened.begin() + static_cast<std::ptrdiff_t>(taken_), opened.end());
  taken_ = opened.size();
  return fresh;
}

}  // namespace platform::net
