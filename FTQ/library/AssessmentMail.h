#pragma once

// The one mail that carries assessments away: its subject, body, CSV attachments and their file names,
// the check that the device can send mail and the alert shown when it cannot. The library's E-mail
// button and card menu and the plot table's lock all send through here.

#include <memory>
#include <string>
#include <vector>

#include "FTQ/app/entities.h"
#include "platform/mail/mail_compose_view_controller.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/view_controller.h"

namespace ftq {

inline constexpr const char* kAssessmentMailBody = "Sending e-mail by FTQ App!";
inline constexpr const char* kAssessmentMailMimeType = "application/csv";

// Trial number, "_", the localized "ass", one blank, order, "_", DAA number and "DAA": "T1_ASS 3_14DAA".
// Absent attributes count as empty texts.
std::string assessmentDisplayName(const Assessment& assessment);
// The display name, "_", the date as "ddMMyyyy" (empty without a date) and ".csv":
// "T1_ASS 3_14DAA_05052024.csv". Line breaks and other control characters typed into trial, order or DAA
// are left out. The name only ever labels the attachment.
std::string assessmentAttachmentFileName(const Assessment& assessment);

// A composer holding the subject (the localized "VRDAssessment"), the plain-text body and one CSV
// attachment per assessment, in the given order, each from a generator of its own.
std::shared_ptr<platform::mail::MailComposeViewController> makeAssessmentMailComposer(
    const std::vector<std::shared_ptr<Assessment>>& assessments,
    std::weak_ptr<platform::mail::MailComposeDelegate> delegate);

// Title and message of the alert that replaces the composer on a device without a mail account.
struct NoMailAlertTexts {
  std::string title;
  std::string message;
};
// The library's: "Could Not Send Email", "Your device could not send e-mail.  Please check ...".
NoMailAlertTexts libraryNoMailAlertTexts();
// The plot table's: the localized "EmailError" and "EmailCheck".
NoMailAlertTexts plotTableNoMailAlertTexts();

// Presents the composer over `presenter`, animated, when the device can send mail, and returns nothing.
// Otherwise presents, and returns, a system alert with the texts and one OK button that closes it.
std::shared_ptr<platform::ui::AlertController> sendAssessmentMail(
    platform::ui::ViewController& presenter,
    const std::shared_ptr<platform::mail::MailComposeViewController>& composer,
    const NoMailAlertTexts& noMail);

// The presenting screen's answer to the composer: it closes, animated, whatever the result; nothing else
// happens (no message, no change to the assessments, no retry).
class AssessmentMailComposeDelegate : public platform::mail::MailComposeDelegate {
 public:
  void mailComposeControllerDidFinish(platform::mail::MailComposeViewController& controller,
                                      platform::mail::MailComposeResult result,
                                      const std::optional<platform::Error>& error) override {
    controller.dismiss(true);
  }
};

}  // namespace ftq
