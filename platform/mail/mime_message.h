#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/date.h"

namespace platform::mail {

struct MailAttachment {
  std::vector<std::uint8_t> data;
  std::string mimeType;  // "application/csv"; anything not "type/subtype" is sent as application/octet-stream
  std::string fileName;  // only ever written into the message, never used as a path
};

struct Mailbox {
  std::string address;
  std::string name;  // may be empty
};

// What a message says; the writer turns it into RFC 5322 text.
struct OutgoingMessage {
  Mailbox from;
  std::vector<std::string> toRecipients;
  std::string subject;
  std::string body;
  bool bodyIsHTML = false;
  std::vector<MailAttachment> attachments;
  Date date;
};

// Writes the message as RFC 5322 / MIME text with CRLF line ends: From, To, Subject (an RFC 2047 encoded
// word when it is not plain ASCII), Date (in the device profile's time zone), a fresh Message-ID and
// MIME-Version; a multipart/mixed body holding the UTF-8 text part and one base64 part per attachment,
// its file name in Content-Disposition (RFC 2231 encoded when it is not plain ASCII). Line breaks and
// other control characters in the subject, the names and the file names become blanks, so a typed
// text can never add a header. A message without attachments is the text part alone.
std::string writeMessage(const OutgoingMessage& message);

// The sender and every recipient of To, Cc and Bcc of a written message (a group's members among them), as
// SMTP needs them: a domain beyond ASCII in its ASCII form (IDNA's A-label), a local part as written.
struct Envelope {
  std::string sender;
  std::vector<std::string> recipients;
};
// Nothing when the text is not a message or names no sender or no recipient.
std::optional<Envelope> readEnvelope(std::string_view messageText);

// The recipients a person typed, read as an RFC 5322 address list by GMime: a comma or semicolon inside a
// quoted name is part of the name, one outside parts two recipients, and a semicolon ends a group
// ("Team: a@example.org, b@example.org;").
struct TypedRecipients {
  // Each as it goes into the To field ("address", "Name <address>" with the name quoted where it needs to
  // be, or "Team: address, address;"), reading back as typed.
  std::vector<std::string> recipients;
  // False when part of what was typed is no address (a name alone, an address without its domain or
  // its local part, "lab@@example.org", "x <>", a domain with no ASCII form): it is not among the
  // recipients, and a message to them would go to fewer people than the person named.
  bool allRead = true;
};
TypedRecipients parseRecipients(std::string_view typed);

// Control characters (line breaks among them) replaced by blanks.
std::string withoutControlCharacters(std::string_view text);

}  // namespace platform::mail
