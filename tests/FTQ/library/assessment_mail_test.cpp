/*
 * Tests building and sending assessment mails: file names of the CSV attachments, the composed
 * message read back from its written form, the alert shown when the device has no mail account,
 * and closing the composer on every result. A SendingScreen is put on a freshly reset application
 * for each test, and every composer and alert is presented from it. Assessments are stored through
 * the export fixture, either hand-made or with only trial, order, DAA and date set.
 */
#include <gtest/gtest.h>

#include "FTQ/library/AssessmentMail.h"
#include "FTQ/library/CSVGenerator.h"
#include "FTQ/library/assessment_export_fixture.h"
#include "platform/mail/mail_folders.h"
#include "platform/mail/parsed_message.h"
#include "platform/ui/application.h"
#include "platform/ui/test_driver.h"

namespace ftq {
namespace {

using platform::mail::MailComposeViewController;
using platform::mail::MailFolder;
using platform::mail::MailFolders;

// A screen that sends assessments as the library and the plot table do.
class SendingScreen : public platform::ui::ViewController, public AssessmentMailComposeDelegate {};

class AssessmentMail : public testing::AssessmentExport {
 protected:
  AssessmentMail() {
    platform::ui::Application::shared().reset();
    screen = std::make_shared<SendingScreen>();
    driver.show(screen);
  }
  ~AssessmentMail() override { platform::ui::Application::shared().reset(); }

  // Copies the current profile and only adds an account, unlike useLanguage, so a language set
  // earlier stays.
  static void useMailAccount() {
    auto profile = platform::DeviceProfile::current();
    profile.mailAccount = platform::MailAccount{"field.tester@example.org"};
    platform::DeviceProfile::setForTesting(profile);
  }

  std::shared_ptr<Assessment> storeNamed(std::string trial, std::string order, std::string daa,
                                         platform::Date date) {
    testing::StoredAssessmentPlan plan;
    plan.trialNumber = std::move(trial);
    plan.order = std::move(order);
    plan.daa = std::move(daa);
    plan.date = date;
    return testing::storeAssessment(delegate, plan);
  }

  ParsedMessage writtenMail(const std::vector<std::shared_ptr<Assessment>>& assessments) {
    auto composer = makeAssessmentMailComposer(assessments, screen);
    composer->setToRecipients({"office@example.org"});
    // The message is written with a fixed date and parsed back, so the checks see the bytes that
    // would be sent.
    return parseMessage(platform::mail::writeMessage(composer->message(platform::Date{1'715'000'000})));
  }

  platform::ui::TestDriver driver;
  std::shared_ptr<SendingScreen> screen;
};

constexpr platform::Date kFifthOfMay2024{1'714'910'400};  // 2024-05-05 12:00 UTC

TEST_F(AssessmentMail, FileNamesFollowTheDisplayName) {
  struct Case {
    const char* trial;
    const char* order;
    const char* daa;
    const char* fileName;
  };
  // Built as trial, "_Ass " and order, "_", DAA and "DAA_", then the date's digits run together;
  // the slash in "1/4" is kept.
  const Case cases[] = {
      {"T1", "3", "14", "T1_Ass 3_14DAA_05052024.csv"},
      {"T1", "007", "014", "T1_Ass 007_014DAA_05052024.csv"},    // leading zeros as stored
      {"T\r\n1", "3\n", "1/4", "T1_Ass 3_1/4DAA_05052024.csv"},  // line breaks left out
  };
  for (const auto& c : cases) {
    auto assessment = storeNamed(c.trial, c.order, c.daa, kFifthOfMay2024);
    EXPECT_EQ(assessmentAttachmentFileName(*assessment), c.fileName);
  }
  auto undated = storeNamed("T1", "3", "14", kFifthOfMay2024);
  undated->setDate(std::nullopt);
  // Without a date the date part is empty, but the underscore before it stays.
  EXPECT_EQ(assessmentAttachmentFileName(*undated), "T1_Ass 3_14DAA_.csv");
}

TEST_F(AssessmentMail, OneMailCarriesEachAssessmentsOwnCSVInOrder) {
  // With German texts the subject is German and the file name uses "Bon" where the default
  // language gives "Ass".
  useLanguage("de");
  auto first = storeHandMadeAssessment();
  auto second = storeNamed("T1", "3", "14", kFifthOfMay2024);
  auto twin = storeNamed("T1", "3", "14", kFifthOfMay2024);
  const ParsedMessage mail = writtenMail({first, second, twin});

  EXPECT_EQ(mail.subject, "FTQ Bonitur – Übermittlung");
  EXPECT_EQ(mail.body, kAssessmentMailBody);
  EXPECT_EQ(mail.bodyContentType, "text/plain");
  ASSERT_EQ(mail.attachments.size(), 3u);
  const std::vector<std::shared_ptr<Assessment>> order = {first, second, twin};
  for (std::size_t i = 0; i < order.size(); ++i) {
    // Each attachment must equal, byte for byte, the CSV generated again from its assessment.
    const Data csv = CSVGenerator().createCSVData(*order[i]);
    EXPECT_EQ(mail.attachments[i].data, std::string(csv.begin(), csv.end()));
    EXPECT_EQ(mail.attachments[i].contentType, "application/csv");
    EXPECT_EQ(mail.attachments[i].fileName, assessmentAttachmentFileName(*order[i]));
  }
  EXPECT_EQ(mail.attachments[0].fileName, "T7_Bon 2_14DAA_09052026.csv");
  // Names are not made unique, so two assessments with the same fields share one.
  EXPECT_EQ(mail.attachments[1].fileName, mail.attachments[2].fileName) << "same trial, order, DAA and date";
}

TEST_F(AssessmentMail, WithoutAMailAccountTheAlertReplacesTheComposerAndNothingIsWritten) {
  struct Case {
    NoMailAlertTexts texts;
    const char* title;
  };
  const Case cases[] = {
      {libraryNoMailAlertTexts(), "Could Not Send Email"},
      {plotTableNoMailAlertTexts(), "Could Not Send E-mail"},
  };
  // This test never sets a mail account, so sending shows the alert instead of the composer.
  auto assessment = storeHandMadeAssessment();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    auto composer = makeAssessmentMailComposer({assessment}, screen);
    auto alert = sendAssessmentMail(*screen, composer, c.texts);
    driver.settle();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(driver.visibleViewController(), alert.get());
    EXPECT_EQ(alert->title(), c.title);
    EXPECT_EQ(alert->message(), c.texts.message);
    ASSERT_EQ(alert->actions().size(), 1u) << "one button closes it";
    driver.tapText("OK");
    driver.settle();
    EXPECT_EQ(driver.visibleViewController(), screen.get());
  }
  EXPECT_EQ(libraryNoMailAlertTexts().message,
            "Your device could not send e-mail.  Please check e-mail configuration and try again.");
  // Neither attempt left anything in the outbox.
  EXPECT_TRUE(MailFolders::ofCurrentContainer().list(MailFolder::outbox).empty());
}

TEST_F(AssessmentMail, TheComposerClosesWhateverItsResult) {
  useMailAccount();
  auto assessment = storeHandMadeAssessment();
  struct Case {
    const char* what;
    std::vector<const char*> taps;
    std::size_t outbox;
  };
  const Case cases[] = {
      {"sent", {"mail.send"}, 1},
      {"cancelled", {"mail.cancel", "Delete Draft"}, 1},
      {"saved", {"mail.cancel", "Save Draft"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto composer = makeAssessmentMailComposer({assessment}, screen);
    composer->setToRecipients({"office@example.org"});
    // With an account, sending presents the composer and returns no alert.
    EXPECT_EQ(sendAssessmentMail(*screen, composer, libraryNoMailAlertTexts()), nullptr);
    driver.settle();
    ASSERT_EQ(driver.visibleViewController(), composer.get());
    for (const char* tap : c.taps) {
      // Each step is tried as an accessibility id first and, if that fails, as visible text.
      if (!driver.tap(tap)) driver.tapText(tap);
      driver.settle();
    }
    EXPECT_EQ(driver.visibleViewController(), screen.get());
    // The outbox is not emptied between cases, so only the send adds to it: deleting or saving a
    // draft leaves the count at 1.
    EXPECT_EQ(MailFolders::ofCurrentContainer().list(MailFolder::outbox).size(), c.outbox);
  }
}

}  // namespace
}  // namespace ftq
