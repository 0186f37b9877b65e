#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/error.h"
#include "platform/foundation/system_text.h"
#include "platform/mail/mail_folders.h"
#include "platform/mail/mime_message.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "platform/ui/view_controller.h"

namespace platform::mail {

class MailComposeViewController;

enum class MailComposeResult { cancelled, saved, sent, failed };

// Hears how the composer ended. The composer does not dismiss itself: the delegate does.
class MailComposeDelegate {
 public:
  virtual ~MailComposeDelegate() = default;
  virtual void mailComposeControllerDidFinish(MailComposeViewController& controller, MailComposeResult result,
                                              const std::optional<Error>& error) = 0;
};

// The mail composer: a screen with the recipients, the subject, the attachments and the body, between
// Cancel and Send. The sender fills it before presenting it; the user adds recipients and may change
// subject and body.
//
// Send writes the message (see writeMessage) from the device's mail account into the outbox and ends
// with `sent`; when the account names an outgoing server the outbox is then delivered in the background
// (OutboxCourier), and a delivered message moves to the sent folder. Without a mail account Send ends
// with `failed`. Cancel asks whether to delete or save the draft: Delete Draft ends with `cancelled`, Save
// Draft writes it into the drafts folder and ends with `saved`. A message that cannot be written (into the
// outbox or the drafts), or whose recipients are in part no address, ends nothing: the composer says so in
// an alert and keeps the message on screen, to be corrected, sent or saved again, or deleted.
class MailComposeViewController : public ui::ViewController {
 public:
  MailComposeViewController();
  std::string_view platformClassName() const override { return "MailComposeViewController"; }

  // Whether the device has a mail account to send from.
  static bool canSendMail();

  void setMailComposeDelegate(std::weak_ptr<MailComposeDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  void setToRecipients(std::vector<std::string> recipients);
  void setSubject(std::string subject);
  void setMessageBody(std::string body, bool isHTML);
  void addAttachmentData(std::vector<std::uint8_t> data, std::string mimeType, std::string fileName);

  // What the composer holds now, as the user edited it: the recipients are those typed that are addresses.
  std::vector<std::string> toRecipients() const;
  std::string subject() const;
  std::string messageBody() const;
  const std::vector<MailAttachment>& attachments() const { return attachments_; }
  // The message Send would write, dated `date`.
  OutgoingMessage message(Date date) const;

  void loadView() override;

 private:
  void layOut(double width, double height);
  void cancelTapped();
  void sendTapped();
  TypedRecipients typedRecipients() const;
  bool sendCanBeTapped() const;
  void finish(MailComposeResult result, std::optional<Error> error = std::nullopt);
  void showAlert(const SystemText& text);

  std::weak_ptr<MailComposeDelegate> delegate_;
  std::string initialRecipients_;
  std::string initialSubject_;
  std::string initialBody_;
  bool bodyIsHTML_ = false;
  std::vector<MailAttachment> attachments_;
  bool finished_ = false;

  std::shared_ptr<ui::TextField> toField_;
  std::shared_ptr<ui::TextField> subjectField_;
  std::shared_ptr<ui::TextView> bodyView_;
  std::shared_ptr<ui::Button> sendButton_;
};

}  // namespace platform::mail
