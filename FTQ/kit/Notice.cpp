#include "FTQ/kit/Notice.h"

#include "FTQ/kit/CustomAlertManager.h"
#include "platform/ui/resources.h"

namespace ftq {

void showNotice(platform::ui::ViewController& screen, const std::string& messageKey) {
  CustomAlertManager manager;
  manager.delegator = std::static_pointer_cast<platform::ui::ViewController>(screen.shared_from_this());
  manager.alertTitle = "";
  manager.alertContent = platform::ui::localizedText(messageKey);
  manager.showYesOnlyAlert();
}

}  // namespace ftq
