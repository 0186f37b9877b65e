// What the person takes out of the application through the share sheet: a newly copied text goes to the
// page once ("browser.clipboard"), and a file newly saved to Files is said for the moment.

#include "platform/ui/activity_view_controller.h"
#include "platform/web/device_feature.h"

namespace platform::web {
namespace {

class SharingFeature : public DeviceFeature {
 public:
  std::vector<HttpRoute> routes() override { return {}; }

  void describe(nlohmann::json& browser, BrowserPage& page) override {
    auto& pasteboard = platform::ui::Pasteboard::general();
    if (pasteboard.changeCount() != pasteboardSeen_) {
      pasteboardSeen_ = pasteboard.changeCount();
      if (pasteboard.string()) browser["clipboard"] = *pasteboard.string();
    }
    auto& files = platform::ui::SavedToFiles::shared();
    if (files.changeCount() != savedFilesSeen_) {
      savedFilesSeen_ = files.changeCount();
      if (files.lastFile()) page.sayForTheMoment("savedToFiles", {files.lastFile()->filename().string()});
    }
  }

 private:
  // Main thread only. A host tells what happens while it serves: what an earlier one of the process saw
  // (or nobody saw) before it is not said again.
  int pasteboardSeen_ = platform::ui::Pasteboard::general().changeCount();
  int savedFilesSeen_ = platform::ui::SavedToFiles::shared().changeCount();
};

}  // namespace

std::shared_ptr<DeviceFeature> makeSharingFeature() {
  return std::make_shared<SharingFeature>();
}

}  // namespace platform::web
