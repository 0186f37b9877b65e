/*
 * Builds the mail that carries assessments. It names each CSV attachment from the assessment's
 * trial, order, DAA and date, and fills a composer with one attachment per assessment. It then
 * presents either that composer or, when the device cannot send mail, an alert with one of two
 * text sets. makeAssessmentMailComposer has to run before sendAssessmentMail, which only presents
 * what it is given; the alert it returns lets the caller close it later.
 */
#include "FTQ/library/AssessmentMail.h"

#include <algorithm>

#include "FTQ/library/CSVGenerator.h"
#include "platform/foundation/date_formatter.h"
#include "platform/ui/resources.h"

namespace ftq {
namespace {

// Drops every byte below 0x20 and DEL. Bytes of 0x80 and above, such as parts of UTF-8 letters,
// stay, because the cast to unsigned char makes them large rather than negative.
std::string withoutControlCharacters(std::string text) {
  std::erase_if(text, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
  return text;
}

}  // namespace

std::string assessmentDisplayName(const Assessment& assessment) {
  // The joined name is cleaned as a whole, so the localized text is filtered as well.
  return withoutControlCharacters(
      assessment.trialNumber().value_or("") + "_" + platform::ui::localizedText("ass") + " " +
      assessment.assessmentOrder().value_or("") + "_" + assessment.daaNumber().value_or("") + "DAA");
}

std::string assessmentAttachmentFileName(const Assessment& assessment) {
  const auto date = assessment.date();
  // Without a date nothing sits between the two parts, e.g. "T1_ASS 3_14DAA_.csv".
  return assessmentDisplayName(assessment) + "_" +
         (date ? platform::DateFormatter("ddMMyyyy").string(*date) : std::string()) + ".csv";
}

std::shared_ptr<platform::mail::MailComposeViewController> makeAssessmentMailComposer(
    const std::vector<std::shared_ptr<Assessment>>& assessments,
    std::weak_ptr<platform::mail::MailComposeDelegate> delegate) {
  auto composer = std::make_shared<platform::mail::MailComposeViewController>();
  composer->setMailComposeDelegate(std::move(delegate));
  composer->setSubject(platform::ui::localizedText("VRDAssessment"));
  composer->setMessageBody(kAssessmentMailBody, false);
  for (const auto& assessment : assessments) {
    // Each assessment gets a new generator, because a generator's reads append to its lists.
    CSVGenerator generator;
    composer->addAttachmentData(generator.createCSVData(*assessment), kAssessmentMailMimeType,
                                assessmentAttachmentFileName(*assessment));
  }
  return composer;
}

NoMailAlertTexts libraryNoMailAlertTexts() {
  return {"Could Not Send Email",
          "Your device could not send e-mail.  Please check e-mail configuration and try again."};
}

NoMailAlertTexts plotTableNoMailAlertTexts() {
  return {platform::ui::localizedText("EmailError"), platform::ui::localizedText("EmailCheck")};
}

std::shared_ptr<platform::ui::AlertController> sendAssessmentMail(
    platform::ui::ViewController& presenter,
    const std::shared_ptr<platform::mail::MailComposeViewController>& composer,
    const NoMailAlertTexts& noMail) {
  // Asked on every send; when the answer is no, the composer built before is left unpresented.
  if (platform::mail::MailComposeViewController::canSendMail()) {
    presenter.present(composer, true);
    return nullptr;
  }
  // Without a button of its own the alert could never be closed.
  auto alert = platform::ui::AlertController::make(noMail.title, noMail.message);
  alert->addAction(std::make_shared<platform::ui::AlertAction>(
      platform::ui::localizedText("BioOk"), platform::ui::AlertAction::Style::defaultStyle));
  presenter.present(alert, true);
  return alert;
}

}  // namespace ftq
