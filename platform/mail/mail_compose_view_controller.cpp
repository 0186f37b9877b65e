/*
 * Builds and runs the mail composer screen. The setters store the sender's values and, once
 * loadView has built the views, also write them into the views. The readers take the views' text
 * when the views exist and the stored values otherwise. layOut stacks the bar, the To and Subject
 * rows, an optional attachment list and the body from the top down, wiring controls through weak
 * references. Send and Cancel both end in finish, which reports to the delegate once. Write
 * failures and partly unread recipients only show an alert.
 */
#include "platform/mail/mail_compose_view_controller.h"

#include <algorithm>
#include <cstdio>

#include "platform/foundation/system_text.h"
#include "platform/foundation/text.h"
#include "platform/mail/smtp_delivery.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"

namespace platform::mail {
namespace {

// Layout sizes in points: the bar, each field row and each attachment row; the labels take
// kLabelWidth after the inset.
constexpr double kBarHeight = 52;
constexpr double kRowHeight = 44;
constexpr double kAttachmentRowHeight = 26;
constexpr double kLabelWidth = 86;
constexpr double kInset = 12;
// This is the domain of the Error that finish passes with `failed`; code 1 means there is no
// usable account.
constexpr const char* kErrorDomain = "MailComposeErrorDomain";

// The composer's own words.
constexpr SystemText kNewMessage{"New Message", "Neue E-Mail"};
constexpr SystemText kSend{"Send", "Senden"};
constexpr SystemText kTo{"To:", "An:"};
constexpr SystemText kSubject{"Subject:", "Betreff:"};
constexpr SystemText kAttached{"Attached:", "Anhang:"};
constexpr SystemText kDeleteDraft{"Delete Draft", "Entwurf l\u00F6schen"};
constexpr SystemText kSaveDraft{"Save Draft", "Entwurf sichern"};
constexpr SystemText kNoAccount{"This device has no mail account.",
                                "Dieses Ger\u00E4t hat kein E-Mail-Konto."};
constexpr SystemText kBytes{"%@ bytes", "%@ Byte"};
constexpr SystemText kNotWritten{"The message could not be written.",
                                 "Die E-Mail konnte nicht geschrieben werden."};
constexpr SystemText kNotEveryRecipientRead{
    "Not every recipient in \u201CTo:\u201D is an e-mail address. The message was not sent.",
    "Nicht jeder Empf\u00E4nger unter \u201EAn:\u201C ist eine E-Mail-Adresse. Die E-Mail wurde nicht "
    "gesendet."};
constexpr SystemText kOK{"OK", "OK"};

// An attachment's size as the device writes it: "1.5 KB" in English, "1,5 KB" in German.
std::string sizeText(std::size_t bytes) {
  // Below 1024 bytes the exact count is shown; for example, 900 gives "900 bytes".
  if (bytes < 1024) return inDeviceLanguage(kBytes, {std::to_string(bytes)});
  const bool megabytes = bytes >= 1024 * 1024;
  char number[32];
  // The size is shown with one decimal of KB or MB. For example, 1536 bytes gives 1536/1024 = 1.5,
  // shown as "1.5 KB", and 3145728 bytes gives "3.0 MB".
  std::snprintf(number, sizeof number, "%.1f", static_cast<double>(bytes) / (megabytes ? 1024 * 1024 : 1024));
  std::string shown = number;
  // The same German check picks the unit words, so German gets a comma, as in "1,5 KB".
  if (deviceSpeaksGerman()) std::replace(shown.begin(), shown.end(), '.', ',');
  return shown + (megabytes ? " MB" : " KB");
}

Error composeError(int code, const std::string& description) {
  // The description is the device-language text the delegate can show; no underlying error is
  // attached.
  return Error{kErrorDomain, code, {{Error::kLocalizedDescriptionKey, description}}, nullptr};
}

std::shared_ptr<ui::Label> makeLabel(ui::Rect frame, std::string text, ui::Font font, ui::Color color,
                                     std::string identifier) {
  auto label = std::make_shared<ui::Label>(frame);
  label->setText(std::move(text));
  label->setFont(std::move(font));
  label->setTextColor(color);
  label->setAccessibilityIdentifier(std::move(identifier));
  return label;
}

std::shared_ptr<ui::View> separator(double y, double width) {
  // The line starts at the inset and runs to the right edge, width - kInset wide. Flexible width
  // keeps it that way on resize.
  auto line = std::make_shared<ui::View>(ui::Rect(kInset, y, width - kInset, 1));
  line->setBackgroundColor(ui::Color::white(0.85));
  line->setAutoresizingMask(ui::kFlexibleWidth);
  return line;
}

}  // namespace

MailComposeViewController::MailComposeViewController() {
  setModalPresentationStyle(ui::ModalPresentationStyle::fullScreen);
}

bool MailComposeViewController::canSendMail() {
  const auto account = deviceMailAccount();
  // An account with an empty address counts as none, which matches the check in sendTapped.
  return account && !account->address.empty();
}

void MailComposeViewController::setToRecipients(std::vector<std::string> recipients) {
  // Recipients are kept as one comma-joined string, the same form the user edits. For example,
  // {"a@x", "b@y"} becomes "a@x, b@y".
  initialRecipients_ = joined(recipients, ", ");
  if (toField_) toField_->setText(initialRecipients_);
  // Before loadView there are no views; the button then gets its state at the end of layOut.
  if (sendButton_) sendButton_->setEnabled(sendCanBeTapped());
}

void MailComposeViewController::setSubject(std::string subject) {
  initialSubject_ = std::move(subject);
  if (subjectField_) subjectField_->setText(initialSubject_);
}

void MailComposeViewController::setMessageBody(std::string body, bool isHTML) {
  initialBody_ = std::move(body);
  bodyIsHTML_ = isHTML;
  if (bodyView_) bodyView_->setText(initialBody_);
}

void MailComposeViewController::addAttachmentData(std::vector<std::uint8_t> data, std::string mimeType,
                                                  std::string fileName) {
  // Unlike the other setters, this one touches no view. The attachment rows are drawn only in
  // layOut, from the attachments present at that time.
  attachments_.push_back({std::move(data), std::move(mimeType), std::move(fileName)});
}

TypedRecipients MailComposeViewController::typedRecipients() const {
  // Once the field exists, the live text is parsed, so the user's edits count; before that, the
  // joined initial string is parsed.
  return parseRecipients(toField_ ? toField_->text() : initialRecipients_);
}

std::vector<std::string> MailComposeViewController::toRecipients() const {
  return typedRecipients().recipients;
}

// Also when part of what was typed is no address, so that Send can say why the message does not go.
bool MailComposeViewController::sendCanBeTapped() const {
  const TypedRecipients typed = typedRecipients();
  // Send is enabled when some address was read, or when some typed part was not an address. Text
  // that is only a non-address therefore still enables Send, and the tap explains the problem.
  return !typed.recipients.empty() || !typed.allRead;
}

std::string MailComposeViewController::subject() const {
  return subjectField_ ? subjectField_->text() : initialSubject_;
}

std::string MailComposeViewController::messageBody() const {
  return bodyView_ ? bodyView_->text() : initialBody_;
}

OutgoingMessage MailComposeViewController::message(Date date) const {
  OutgoingMessage message;
  // Without an account the sender stays empty. sendTapped stops before reaching this case, but
  // Save Draft stores such a message.
  if (auto account = deviceMailAccount()) message.from = {account->address, account->name};
  message.toRecipients = toRecipients();
  message.subject = subject();
  message.body = messageBody();
  message.bodyIsHTML = bodyIsHTML_;
  message.attachments = attachments_;
  message.date = date;
  return message;
}

void MailComposeViewController::loadView() {
  const ui::Size screen = ui::Application::shared().screenSize();
  // The root fills the screen. layOut places everything for that size, and the autoresizing masks
  // follow later size changes.
  auto root = std::make_shared<ui::View>(ui::Rect(ui::Point{}, screen));
  root->setBackgroundColor(ui::Color::white());
  root->setAccessibilityIdentifier("mail.composer");
  setView(root);
  layOut(screen.width, screen.height);
}

void MailComposeViewController::layOut(double width, double height) {
  ui::View& root = view();
  // The actions hold only a weak reference, so the controls, which the view owns, do not keep the
  // controller alive.
  std::weak_ptr<MailComposeViewController> weakSelf = sharedAs<MailComposeViewController>();

  auto bar = std::make_shared<ui::View>(ui::Rect(0, 0, width, kBarHeight));
  bar->setBackgroundColor(ui::Color::white(0.96));
  bar->setAutoresizingMask(ui::kFlexibleWidth);
  root.addSubview(bar);
  // The title is centred and leaves 100 points on each side for Cancel and Send.
  auto title = makeLabel(ui::Rect(100, 0, width - 200, kBarHeight), inDeviceLanguage(kNewMessage),
                         ui::Font::boldSystem(17), ui::Color::black(), "mail.title");
  title->setTextAlignment(ui::TextAlignment::center);
  title->setAutoresizingMask(ui::kFlexibleWidth);
  bar->addSubview(title);

  auto cancel = std::make_shared<ui::Button>(ui::Rect(kInset, 8, 100, kBarHeight - 16));
  cancel->setTitle(inDeviceLanguage(kCancelText));
  cancel->setTitleColor(ui::Color::systemBlue());
  cancel->setAccessibilityIdentifier("mail.cancel");
  cancel->addTarget(shared_from_this(), "cancelTapped", ui::ControlEvent::touchUpInside,
                    [weakSelf](ui::Object*) {
                      if (auto self = weakSelf.lock()) self->cancelTapped();
                    });
  bar->addSubview(cancel);

  // The button is anchored to the right edge; a flexible left margin keeps it there when the width
  // changes.
  sendButton_ = std::make_shared<ui::Button>(ui::Rect(width - kInset - 100, 8, 100, kBarHeight - 16));
  sendButton_->setTitle(inDeviceLanguage(kSend));
  sendButton_->setTitleColor(ui::Color::systemBlue());
  // While no recipient can be sent to, the disabled title shows in light gray.
  sendButton_->setTitleColor(ui::Color::lightGray(), ui::kControlStateDisabled);
  sendButton_->titleLabel().setFont(ui::Font::boldSystem(17));
  sendButton_->setAccessibilityIdentifier("mail.send");
  sendButton_->setAutoresizingMask(ui::kFlexibleLeftMargin);
  sendButton_->addTarget(shared_from_this(), "sendTapped", ui::ControlEvent::touchUpInside,
                         [weakSelf](ui::Object*) {
                           if (auto self = weakSelf.lock()) self->sendTapped();
                         });
  bar->addSubview(sendButton_);
  root.addSubview(separator(kBarHeight, width));

  // Rows start below the bar's 1-point separator, and y grows as each row is added.
  double y = kBarHeight + 1;
  // Each field takes a kRowHeight row plus a 1-point separator. With a 52-point bar, To starts at
  // 53, Subject at 98, and y reaches 143 after Subject.
  auto addField = [&](const std::string& label, const std::string& value, const char* identifier) {
    root.addSubview(makeLabel(ui::Rect(kInset, y, kLabelWidth, kRowHeight), label, ui::Font::system(15),
                              ui::Color::gray(), std::string(identifier) + ".label"));
    auto field = std::make_shared<ui::TextField>(
        ui::Rect(kInset + kLabelWidth, y, width - 2 * kInset - kLabelWidth, kRowHeight));
    field->setText(value);
    field->setFont(ui::Font::system(15));
    field->setAccessibilityIdentifier(identifier);
    field->setAutoresizingMask(ui::kFlexibleWidth);
    root.addSubview(field);
    y += kRowHeight;
    root.addSubview(separator(y, width));
    y += 1;
    return field;
  };
  toField_ = addField(inDeviceLanguage(kTo), initialRecipients_, "mail.to");
  toField_->setKeyboardType(ui::KeyboardType::emailAddress);
  // Every edit re-evaluates whether Send can be tapped.
  toField_->addTarget(shared_from_this(), "recipientsChanged", ui::ControlEvent::editingChanged,
                      [weakSelf](ui::Object*) {
                        if (auto self = weakSelf.lock())
                          self->sendButton_->setEnabled(self->sendCanBeTapped());
                      });
  subjectField_ = addField(inDeviceLanguage(kSubject), initialSubject_, "mail.subject");

  // The attachment block appears only when there are attachments: 6 points above, one 26-point row
  // per attachment, 6 points below, then a separator.
  if (!attachments_.empty()) {
    y += 6;
    root.addSubview(makeLabel(ui::Rect(kInset, y, kLabelWidth, kAttachmentRowHeight),
                              inDeviceLanguage(kAttached), ui::Font::system(15), ui::Color::gray(),
                              "mail.attachments.label"));
    for (std::size_t i = 0; i < attachments_.size(); ++i) {
      const auto& attachment = attachments_[i];
      root.addSubview(makeLabel(
          ui::Rect(kInset + kLabelWidth, y, width - 2 * kInset - kLabelWidth, kAttachmentRowHeight),
          withoutControlCharacters(attachment.fileName) + "  (" + sizeText(attachment.data.size()) + ")",
          ui::Font::system(14), ui::Color::darkGray(), "mail.attachment." + std::to_string(i)));
      y += kAttachmentRowHeight;
    }
    y += 6;
    root.addSubview(separator(y, width));
    y += 1;
  }

  bodyView_ = std::make_shared<ui::TextView>(
      ui::Rect(kInset, y + 8, width - 2 * kInset, std::max(0.0, height - y - 16)));
  bodyView_->setText(initialBody_);
  bodyView_->setFont(ui::Font::system(15));
  bodyView_->setAccessibilityIdentifier("mail.body");
  bodyView_->setAutoresizingMask(ui::kFlexibleWidth | ui::kFlexibleHeight);
  root.addSubview(bodyView_);
  // This comes last because sendCanBeTapped reads toField_, which now exists.
  sendButton_->setEnabled(sendCanBeTapped());
}

void MailComposeViewController::cancelTapped() {
  // No sheet opens after finishing, or while something is already presented (the sheet itself or
  // an alert).
  if (finished_ || presentedViewController()) return;
  std::weak_ptr<MailComposeViewController> weakSelf = sharedAs<MailComposeViewController>();
  auto sheet = ui::AlertController::make("", "", ui::AlertController::Style::actionSheet);
  sheet->addAction(std::make_shared<ui::AlertAction>(
      inDeviceLanguage(kDeleteDraft), ui::AlertAction::Style::destructive, [weakSelf](ui::AlertAction&) {
        // Delete Draft stores nothing; it only reports `cancelled`.
        if (auto self = weakSelf.lock()) self->finish(MailComposeResult::cancelled);
      }));
  sheet->addAction(std::make_shared<ui::AlertAction>(
      inDeviceLanguage(kSaveDraft), ui::AlertAction::Style::defaultStyle, [weakSelf](ui::AlertAction&) {
        auto self = weakSelf.lock();
        if (!self) return;
        // One date stamps both the message and the stored copy.
        const Date now = Date::now();
        if (MailFolders::ofCurrentContainer().store(MailFolder::drafts, writeMessage(self->message(now)),
                                                    now)) {
          self->finish(MailComposeResult::saved);
        } else {
          // On failure the composer stays open with the message as typed, and `saved` is not
          // reported.
          self->showAlert(kNotWritten);
        }
      }));
  sheet->addAction(
      std::make_shared<ui::AlertAction>(inDeviceLanguage(kCancelText), ui::AlertAction::Style::cancel));
  present(sheet, true);
}

void MailComposeViewController::sendTapped() {
  // This guards against a tap after finishing and against a tap the button state would not allow.
  if (finished_ || !sendCanBeTapped()) return;
  // A message to fewer people than the person named would look sent to all of them.
  if (!typedRecipients().allRead) return showAlert(kNotEveryRecipientRead);
  const auto account = deviceMailAccount();
  if (!account || account->address.empty()) {
    return finish(MailComposeResult::failed, composeError(1, inDeviceLanguage(kNoAccount)));
  }
  const Date now = Date::now();
  const MailFolders folders = MailFolders::ofCurrentContainer();
  // The message is in the outbox before `sent` is reported. If storing fails, nothing is reported.
  if (!folders.store(MailFolder::outbox, writeMessage(message(now)), now)) return showAlert(kNotWritten);
  finish(MailComposeResult::sent);
  // Delivery starts only after finish, and only when the account names an outgoing server;
  // otherwise the message stays in the outbox.
  if (!account->outgoingServer.empty()) OutboxCourier::shared().deliverInBackground(folders, *account);
}

// The composer stays, with the message as typed, to be corrected, sent or saved again, or deleted: one that
// closed would look as if the message had gone (or been saved).
void MailComposeViewController::showAlert(const SystemText& text) {
  auto alert = ui::AlertController::make(inDeviceLanguage(text), "", ui::AlertController::Style::alert);
  alert->addAction(
      std::make_shared<ui::AlertAction>(inDeviceLanguage(kOK), ui::AlertAction::Style::defaultStyle));
  present(alert, true);
}

void MailComposeViewController::finish(MailComposeResult result, std::optional<Error> error) {
  // The result is reported at most once, although Send, Delete Draft and Save Draft can all reach
  // this point.
  if (finished_) return;
  finished_ = true;
  // The delegate is held weakly; when none is set or it is gone, the result goes unheard.
  if (auto delegate = delegate_.lock()) delegate->mailComposeControllerDidFinish(*this, result, error);
}

}  // namespace platform::mail
