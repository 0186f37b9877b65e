/*
 * Shows a one-button notice by handing the text to an alert manager that lives only for this call.
 */
#include "FTQ/kit/Notice.h"

#include "FTQ/kit/CustomAlertManager.h"
#include "platform/ui/resources.h"

namespace ftq {

void showNotice(platform::ui::ViewController& screen, const std::string& messageKey) {
  showNoticeText(screen, platform::ui::localizedText(messageKey));
}

void showNoticeText(platform::ui::ViewController& screen, const std::string& text) {
  CustomAlertManager manager;
  // shared_from_this needs the screen to be owned by a shared_ptr already; otherwise it throws.
  manager.delegator = std::static_pointer_cast<platform::ui::ViewController>(screen.shared_from_this());
  // The empty title leaves only the message on the notice.
  manager.alertTitle = "";
  manager.alertContent = text;
  manager.showYesOnlyAlert();
}

}  // namespace ftq
