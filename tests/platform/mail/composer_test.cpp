/*
 * Tests the mail composer screen end to end. A Presenter shows a MailComposeViewController filled
 * with a subject, a body, a small CSV attachment and optional photos, then records every result
 * the composer reports and dismisses it. Tests type into the "mail.to" field and tap Send or
 * Cancel through the TestDriver. They then read the outbox, drafts and sent folders of the current
 * container, parse the written message, or inspect what a local MailReceiver got over SMTP. The
 * profile's mail account and language shape each case; recipients are parsed as a mail address
 * list and checked before anything is written.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/mail/mail_compose_view_controller.h"
#include "platform/mail/mail_folders.h"
#include "platform/mail/parsed_message.h"
#include "platform/mail/smtp_delivery.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/test_driver.h"
#include "support/fresh_container.h"
#include "support/mail_receiver.h"

namespace platform::mail {
namespace {

// The screen that presents the composer and hears how it ended, dismissing it as senders do.
class Presenter : public ui::ViewController, public MailComposeDelegate {
 public:
  // Dismissing here, as a sender would, puts the presenter back on screen after any finished
  // result; lastError is overwritten on each call.
  void mailComposeControllerDidFinish(MailComposeViewController& controller, MailComposeResult result,
                                      const std::optional<Error>& error) override {
    results.push_back(result);
    lastError = error;
    controller.dismiss(true);
  }
  std::vector<MailComposeResult> results;
  std::optional<Error> lastError;
};

class Composer : public ::testing::Test {
 protected:
  // Each test starts with the presenter as the visible screen, so the composer is presented on top
  // of it.
  Composer() {
    ui::Application::shared().reset();
    presenter = std::make_shared<Presenter>();
    driver.show(presenter);
  }
  ~Composer() override { ui::Application::shared().reset(); }

  // With an empty outgoing server a sent message stays in the outbox; with a MailReceiver's url it
  // is delivered and moved to sent.
  void useAccount(std::string outgoingServer = "") {
    DeviceProfile profile;
    profile.mailAccount = MailAccount{"field.tester@example.org", "Field Tester", std::move(outgoingServer)};
    DeviceProfile::setForTesting(profile);
  }

  // The composer with a small CSV attachment and, after it, photos of the sizes given.
  std::shared_ptr<MailComposeViewController> presentComposer(std::vector<std::size_t> photoSizes = {}) {
    auto composer = std::make_shared<MailComposeViewController>();
    composer->setMailComposeDelegate(presenter);
    composer->setSubject("Bonitur Prüfung");
    composer->setMessageBody("Sending e-mail by FTQ App!", false);
    // Four bytes, shown to the person as "(4 bytes)".
    composer->addAttachmentData({'a', '|', 'b', '\n'}, "application/csv", "T1_ASS 3_14DAA_05052024.csv");
    for (std::size_t i = 0; i < photoSizes.size(); ++i) {
      // Each photo is that many 0xFF bytes, named Image1.jpg, Image2.jpg and so on from 1.
      composer->addAttachmentData(std::vector<std::uint8_t>(photoSizes[i], 0xFF), "image/jpeg",
                                  "Image" + std::to_string(i + 1) + ".jpg");
    }
    presenter->present(composer, true);
    // Settling finishes the presentation so the composer's views can be found by id.
    driver.settle();
    return composer;
  }

  // Returns the entry names of one folder; read() takes such a name to load the message.
  std::vector<std::string> folder(MailFolder which) { return MailFolders::ofCurrentContainer().list(which); }

  FreshContainer container;
  ui::TestDriver driver;
  std::shared_ptr<Presenter> presenter;
};

TEST_F(Composer, CanSendMailOnlyWithAnAccount) {
  // The fixture sets no account, so sending is not possible until useAccount gives one.
  EXPECT_FALSE(MailComposeViewController::canSendMail());
  useAccount();
  EXPECT_TRUE(MailComposeViewController::canSendMail());
}

TEST_F(Composer, ShowsWhatTheSenderFilledIn) {
  useAccount();
  presentComposer();
  EXPECT_EQ(driver.find<ui::TextField>("mail.subject")->text(), "Bonitur Prüfung");
  EXPECT_EQ(driver.find<ui::TextView>("mail.body")->text(), "Sending e-mail by FTQ App!");
  ASSERT_NE(driver.find<ui::Label>("mail.attachment.0"), nullptr);
  EXPECT_EQ(driver.find<ui::Label>("mail.attachment.0")->text(), "T1_ASS 3_14DAA_05052024.csv  (4 bytes)");
  // Send stays disabled until at least one recipient is parsed.
  EXPECT_FALSE(driver.find<ui::Button>("mail.send")->isEnabled()) << "no recipient yet";
}

TEST_F(Composer, SendPutsTheTypedMessageIntoTheOutbox) {
  useAccount();
  auto composer = presentComposer();
  ASSERT_TRUE(driver.type(*driver.find<ui::TextField>("mail.to"), "office@example.org, lab@example.org"));
  ASSERT_TRUE(driver.find<ui::Button>("mail.send")->isEnabled());
  driver.tap("mail.send");
  driver.settle();

  // Exactly one sent result, and the composer has been dismissed back to the presenter.
  EXPECT_EQ(presenter->results, std::vector{MailComposeResult::sent});
  EXPECT_EQ(driver.visibleViewController(), presenter.get());
  const auto outbox = folder(MailFolder::outbox);
  ASSERT_EQ(outbox.size(), 1u);
  const ParsedMessage parsed =
      parseMessage(*MailFolders::ofCurrentContainer().read(MailFolder::outbox, outbox[0]));
  EXPECT_EQ(parsed.from, "field.tester@example.org");
  // Both typed recipients are kept, split at the comma.
  EXPECT_EQ(parsed.to, (std::vector<std::string>{"office@example.org", "lab@example.org"}));
  EXPECT_EQ(parsed.subject, "Bonitur Prüfung");
  ASSERT_EQ(parsed.attachments.size(), 1u);
  // The attachment arrives byte for byte, matching the 4 bytes added to the composer.
  EXPECT_EQ(parsed.attachments[0].data, "a|b\n");
}

// The typed recipients are an address list as mail has it: a comma inside a quoted name is part of the
// name, a comma or a semicolon outside one parts two recipients.
TEST_F(Composer, TypedRecipientsAreReadAsAnAddressList) {
  struct Case {
    const char* typed;
    std::vector<std::string> recipients;
  };
  // A trailing comma and empty entries are dropped, and " , " gives no recipient; a group runs
  // from its colon to its semicolon and stays one entry, semicolon included. After "; Feldteam:
  // anna;", the group ends at that semicolon, so ben is a recipient of its own.
  const Case cases[] = {
      {"office@example.org, lab@example.org", {"office@example.org", "lab@example.org"}},
      {"\"Field Lab, North\" <lab@example.org>", {"\"Field Lab, North\" <lab@example.org>"}},
      {"office@example.org; \"Field Lab; North\" <lab@example.org>",
       {"office@example.org", "\"Field Lab; North\" <lab@example.org>"}},
      {"Anna Feld <anna@example.org>,", {"Anna Feld <anna@example.org>"}},
      {"\"Lab \\\"North\\\", Süd\" <lab@example.org>", {"\"Lab \\\"North\\\", Süd\" <lab@example.org>"}},
      {" , ", {}},
      {", ; office@example.org,,", {"office@example.org"}},
      // A name keeps its quotation marks; a group keeps its members, and what follows it is no member.
      {"\"J\u00F6rg \\\"JM\\\" M\u00FCller\" <joerg@example.org>",
       {"\"J\u00F6rg \\\"JM\\\" M\u00FCller\" <joerg@example.org>"}},
      {"Feldteam: anna@example.org, ben@example.org;, office@example.org",
       {"Feldteam: anna@example.org, ben@example.org;", "office@example.org"}},
      {"office@example.org; Feldteam: anna@example.org; ben@example.org",
       {"office@example.org", "Feldteam: anna@example.org;", "ben@example.org"}},
      {"info@b\u00FCcher.example, j\u00F6rg@example.org", {"info@b\u00FCcher.example", "j\u00F6rg@example.org"}},
  };
  useAccount();
  auto composer = presentComposer();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // The composer is reused across cases, so the field is cleared before each typing.
    driver.find<ui::TextField>("mail.to")->setText("");
    ASSERT_TRUE(driver.type(*driver.find<ui::TextField>("mail.to"), c.typed));
    EXPECT_EQ(composer->toRecipients(), c.recipients);
    // Send is enabled exactly when at least one recipient was parsed, so " , " leaves it disabled.
    EXPECT_EQ(driver.find<ui::Button>("mail.send")->isEnabled(), !c.recipients.empty());
  }
}

// Recipients of which part is no address are not sent to, neither to the rest: the person is told, in the
// device's language, and the message stays as typed to be corrected; corrected, it goes to every recipient.
TEST_F(Composer, RecipientsInPartNoAddressAreToldAndNotSentToFewerPeople) {
  struct Case {
    const char* typed;
    const char* language;
    const char* told;
  };
  const char* english =
      "Not every recipient in \u201CTo:\u201D is an e-mail address. The message was not sent.";
  const char* german =
      "Nicht jeder Empf\u00E4nger unter \u201EAn:\u201C ist eine E-Mail-Adresse. Die E-Mail wurde nicht "
      "gesendet.";
  // Each case has at least one part that is no address: a bare name, a missing or doubled part
  // around the @, a space in the domain, a quoted name without address, brackets without an
  // address, a group with a bad member, or a domain this check refuses.
  const Case cases[] = {
      {"office@example.org, Anna Feld", "en", english},
      {"Anna Feld", "en", english},
      {"office@example.org, lab@", "en", english},
      {"office@example.org; lab@@example.org", "de", german},
      {"office@example.org, lab@exa mple.org", "en", english},
      {"office@example.org, \"Field Lab\"", "de", german},
      {"<lab>, office@example.org", "en", english},
      {"office@example.org, x <>", "en", english},
      {"x <>, office@example.org", "de", german},
      {"x <>", "en", english},
      {"@example.org", "en", english},
      {"Feldteam: anna@example.org, x <>;, office@example.org", "en", english},
      {"Feldteam: a, b;, office@example.org", "de", german},
      {"office@example.org, info@\U0001F600.example", "en", english},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    DeviceProfile profile;
    profile.language = c.language;
    profile.mailAccount = MailAccount{"field.tester@example.org", "Field Tester", ""};
    DeviceProfile::setForTesting(profile);
    // A fresh screen stack and presenter per case keep the previous case's alert and composer out
    // of reach of the driver.
    ui::Application::shared().reset();
    presenter = std::make_shared<Presenter>();
    driver.show(presenter);
    auto composer = presentComposer();
    ASSERT_TRUE(driver.type(*driver.find<ui::TextField>("mail.to"), c.typed));
    // One valid address is enough to enable Send; the check for the other parts happens only on
    // the tap.
    ASSERT_TRUE(driver.find<ui::Button>("mail.send")->isEnabled()) << "Send says why it does not send";
    driver.tap("mail.send");
    driver.settle();

    EXPECT_TRUE(presenter->results.empty());
    // No result and an empty outbox: the valid recipients are not sent to either.
    EXPECT_TRUE(folder(MailFolder::outbox).empty());
    auto alert = driver.visibleAs<ui::AlertController>();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), c.told);
    driver.tapText("OK");
    driver.settle();
    EXPECT_EQ(driver.visibleViewController(), composer.get());
    // The field keeps exactly what was typed, so the person can correct it.
    EXPECT_EQ(driver.find<ui::TextField>("mail.to")->text(), c.typed);
  }

  // The last case's composer is still visible; once every part is an address the same composer
  // sends.
  driver.find<ui::TextField>("mail.to")->setText("");
  driver.type(*driver.find<ui::TextField>("mail.to"), "\"Field Lab\" <lab@example.org>, office@example.org");
  driver.tap("mail.send");
  driver.settle();
  EXPECT_EQ(presenter->results, std::vector{MailComposeResult::sent});
  const auto outbox = folder(MailFolder::outbox);
  ASSERT_EQ(outbox.size(), 1u);
  // The parsed To list holds the bare addresses; the quoted name is not part of it.
  EXPECT_EQ(parseMessage(*MailFolders::ofCurrentContainer().read(MailFolder::outbox, outbox[0])).to,
            (std::vector<std::string>{"lab@example.org", "office@example.org"}));
}

TEST_F(Composer, SendDeliversThroughTheAccountsServer) {
  // A local SMTP receiver whose url serves as the account's outgoing server.
  ftq::testing::MailReceiver server;
  useAccount(server.url());
  presentComposer();
  driver.type(*driver.find<ui::TextField>("mail.to"),
              "\"Field Lab, North\" <lab@example.org>, office@example.org");
  driver.tap("mail.send");
  // Delivery runs on the OutboxCourier's queue; waiting for it and then settling makes the
  // delegate result and the folder move visible.
  OutboxCourier::shared().waitUntilIdle();
  driver.settle();

  EXPECT_EQ(presenter->results, std::vector{MailComposeResult::sent});
  ASSERT_EQ(server.received().size(), 1u);
  // The envelope gets bare addresses, while the To header keeps the typed text with its quoted
  // name and comma, ending in CRLF.
  EXPECT_EQ(server.received()[0].recipients,
            (std::vector<std::string>{"lab@example.org", "office@example.org"}));
  const std::string text = server.received()[0].text;
  EXPECT_NE(headerBlock(text).find("To: \"Field Lab, North\" <lab@example.org>, office@example.org\r\n"),
            std::string::npos)
      << headerBlock(text);
  EXPECT_EQ(parseMessage(text).subject, "Bonitur Prüfung");
  // A delivered message leaves the outbox and lands in sent.
  EXPECT_TRUE(folder(MailFolder::outbox).empty());
  EXPECT_EQ(folder(MailFolder::sent).size(), 1u);
}

// What was typed reaches the header as typed, names with their quotation marks and groups with their
// members, and every address in it is a recipient.
TEST_F(Composer, TheHeaderKeepsNamesAndGroupsAsTyped) {
  ftq::testing::MailReceiver server;
  useAccount(server.url());
  presentComposer();
  driver.type(*driver.find<ui::TextField>("mail.to"),
              "Feldteam: anna@example.org, ben@example.org;, \"J\u00F6rg \\\"JM\\\" M\u00FCller\" "
              "<joerg@example.org>, office@example.org");
  driver.tap("mail.send");
  OutboxCourier::shared().waitUntilIdle();
  driver.settle();

  ASSERT_EQ(server.received().size(), 1u);
  const auto received = server.received().at(0);
  // Group members become envelope recipients in typed order, followed by the named address and the
  // plain one.
  EXPECT_EQ(received.recipients, (std::vector<std::string>{"anna@example.org", "ben@example.org",
                                                           "joerg@example.org", "office@example.org"}));
  // toAsRead shows the name with its outer quotation marks and backslash escapes removed, and the
  // group as typed.
  EXPECT_EQ(parseMessage(received.text).toAsRead,
            (std::vector<std::string>{"Feldteam: anna@example.org, ben@example.org;",
                                      "J\u00F6rg \"JM\" M\u00FCller <joerg@example.org>", "office@example.org"}))
      << headerBlock(received.text);
}

TEST_F(Composer, CancelAsksWhatBecomesOfTheDraft) {
  struct Case {
    const char* choice;
    std::vector<MailComposeResult> results;
    std::size_t drafts;
  };
  // Delete Draft reports cancelled and saves nothing, Save Draft reports saved and writes one
  // draft, and Cancel reports nothing and leaves the composer up.
  for (const Case& c : {Case{"Delete Draft", {MailComposeResult::cancelled}, 0},
                        Case{"Save Draft", {MailComposeResult::saved}, 1}, Case{"Cancel", {}, 0}}) {
    SCOPED_TRACE(c.choice);
    // Each case gets its own container, and a new screen stack and presenter, so drafts and
    // screens do not carry over.
    FreshContainer fresh;
    ui::Application::shared().reset();
    presenter = std::make_shared<Presenter>();
    driver.show(presenter);
    useAccount();
    auto composer = presentComposer();
    driver.tap("mail.cancel");
    driver.settle();
    ASSERT_NE(driver.visibleAs<ui::AlertController>(), nullptr);
    driver.tapText(c.choice);
    driver.settle();
    EXPECT_EQ(presenter->results, c.results);
    EXPECT_EQ(folder(MailFolder::drafts).size(), c.drafts);
    EXPECT_TRUE(folder(MailFolder::outbox).empty());
    // The composer stays visible only when no result was reported.
    EXPECT_EQ(driver.visibleViewController() == composer.get(), c.results.empty());
  }
}

TEST_F(Composer, SpeaksTheDevicesLanguageOnItsBarAndInItsDraftQuestion) {
  struct Case {
    const char* language;
    std::vector<std::string> bar;  // title, cancel, send, "To:", "Subject:"
    std::vector<std::string> attachments;
    std::vector<std::string> draftChoices;
  };
  for (const Case& c :
       {Case{"en",
             {"New Message", "Cancel", "Send", "To:", "Subject:"},
             {"T1_ASS 3_14DAA_05052024.csv  (4 bytes)", "Image1.jpg  (1.5 KB)", "Image2.jpg  (2.5 MB)"},
             {"Delete Draft", "Save Draft", "Cancel"}},
        Case{"de",
             {"Neue E-Mail", "Abbrechen", "Senden", "An:", "Betreff:"},
             {"T1_ASS 3_14DAA_05052024.csv  (4 Byte)", "Image1.jpg  (1,5 KB)", "Image2.jpg  (2,5 MB)"},
             {"Entwurf l\u00F6schen", "Entwurf sichern", "Abbrechen"}}}) {
    SCOPED_TRACE(c.language);
    ui::Application::shared().reset();
    presenter = std::make_shared<Presenter>();
    driver.show(presenter);
    DeviceProfile profile;
    profile.language = c.language;
    DeviceProfile::setForTesting(profile);
    // 1536 bytes is 1536/1024 = 1.5 KB and 5*512*1024 = 2621440 bytes is 2.5 MB; German writes the
    // comma decimal and "Byte".
    presentComposer({1536, 5 * 512 * 1024});
    EXPECT_EQ((std::vector<std::string>{driver.find<ui::Label>("mail.title")->text(),
                                        driver.find<ui::Button>("mail.cancel")->currentTitle(),
                                        driver.find<ui::Button>("mail.send")->currentTitle(),
                                        driver.find<ui::Label>("mail.to.label")->text(),
                                        driver.find<ui::Label>("mail.subject.label")->text()}),
              c.bar);
    std::vector<std::string> attachments;
    // Reads mail.attachment.0, .1 and so on until find returns null.
    for (std::size_t i = 0; auto* shown = driver.find<ui::Label>("mail.attachment." + std::to_string(i));
         ++i) {
      attachments.push_back(shown->text());
    }
    EXPECT_EQ(attachments, c.attachments);
    driver.tap("mail.cancel");
    driver.settle();
    auto sheet = driver.visibleAs<ui::AlertController>();
    ASSERT_NE(sheet, nullptr);
    std::vector<std::string> choices;
    // The sheet's action titles are compared in order: delete, save, cancel.
    for (const auto& action : sheet->actions()) choices.push_back(action->title());
    EXPECT_EQ(choices, c.draftChoices);
  }
}

// A message that cannot be written (the disk full, the folder unusable) stays in the composer with the
// system's word for it: a composer that closed would look as if it had been sent or saved. Once the folder
// can take it again, the same message goes.
TEST_F(Composer, AMessageThatCannotBeWrittenStaysInTheComposer) {
  useAccount();
  // The mail folders live under Library/Mail in the current container's root.
  const auto mail = Container::current().root() / "Library" / "Mail";
  struct Case {
    MailFolder folder;
    const char* folderName;
    std::vector<const char*> taps;
    MailComposeResult result;
  };
  for (const auto& c :
       {Case{MailFolder::outbox, "Outbox", {"mail.send"}, MailComposeResult::sent},
        Case{MailFolder::drafts, "Drafts", {"mail.cancel", "Save Draft"}, MailComposeResult::saved}}) {
    SCOPED_TRACE(c.folderName);
    // The presenter is shared by both cases, so the first case's result is cleared.
    presenter->results.clear();
    std::filesystem::create_directories(mail);
    { std::ofstream blocker(mail / c.folderName); }  // a file where the folder belongs
    auto composer = presentComposer();
    driver.type(*driver.find<ui::TextField>("mail.to"), "office@example.org");
    // Each tap is tried as an accessibility id first, then as visible text, which is how "Save
    // Draft" in the sheet is reached.
    const auto tapAll = [&] {
      for (const char* tap : c.taps) {
        if (!driver.tap(tap)) driver.tapText(tap);
        driver.settle();
      }
    };
    tapAll();

    // The failed write reports no result, so the presenter does not dismiss the composer.
    EXPECT_TRUE(presenter->results.empty());
    auto alert = driver.visibleAs<ui::AlertController>();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "The message could not be written.");
    driver.tapText("OK");
    driver.settle();
    EXPECT_EQ(driver.visibleViewController(), composer.get());
    EXPECT_EQ(driver.find<ui::TextField>("mail.to")->text(), "office@example.org");

    // With the blocking file gone, the same taps send or save the same typed message and one entry
    // appears in the folder.
    std::filesystem::remove(mail / c.folderName);
    tapAll();
    EXPECT_EQ(presenter->results, std::vector{c.result});
    EXPECT_EQ(folder(c.folder).size(), 1u);
  }
}

TEST_F(Composer, SendWithoutAnAccountFailsAndWritesNothing) {
  // No account is set in this test, so Send reports failed with an error and nothing is written.
  presentComposer();
  driver.type(*driver.find<ui::TextField>("mail.to"), "office@example.org");
  driver.tap("mail.send");
  driver.settle();
  EXPECT_EQ(presenter->results, std::vector{MailComposeResult::failed});
  ASSERT_TRUE(presenter->lastError);
  EXPECT_TRUE(folder(MailFolder::outbox).empty());
}

}  // namespace
}  // namespace platform::mail
