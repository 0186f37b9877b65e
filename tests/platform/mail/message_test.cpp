/*
 * Round-trips messages through writeMessage and the GMime-based parseMessage, and checks what a
 * mail program would see: headers, the text body, base64 attachments and CRLF line ends.
 * assessmentLikeMessage builds the shared input, and each test varies it. The typed-text test also
 * searches the raw text, using headerBlock, to check that line breaks in a subject or file name
 * never open a new header. readEnvelope must give the sender and the bare recipient addresses, and
 * nothing for a message without recipients or for text that is not a message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/mail/mime_message.h"
#include "platform/mail/parsed_message.h"
#include "support/fresh_container.h"

namespace platform::mail {
namespace {

// Copies the characters of text as bytes, so attachment contents can be written as string
// literals.
std::vector<std::uint8_t> bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

OutgoingMessage assessmentLikeMessage() {
  OutgoingMessage message;
  message.from = {"field.tester@example.org", "Field Tester"};
  // The second recipient carries a display name; the parsed To list should hold only its address.
  message.toRecipients = {"office@example.org", "Lab <lab@example.org>"};
  message.subject = "Bonitur Weizen";
  message.body = "Sending e-mail by FTQ App!";
  message.attachments.push_back(
      {bytes("sep=|\nTITLE| T1\n"), "application/csv", "T1_ASS 3_14DAA_05052024.csv"});
  // The explicit length of 5 keeps the leading zero byte. With a zero byte, a 0xff byte and '|',
  // this attachment shows that base64 carries bytes that are not text.
  message.attachments.push_back({bytes(std::string("\0\x01\xff|x", 5)), "application/csv", "second.csv"});
  // Gives the message a date, which the round trip checks through hasDate.
  message.date = Date{1'715'000'000};
  return message;
}

TEST(MailMessage, ReadsBackAsTheSameMessage) {
  FreshContainer container;
  const OutgoingMessage message = assessmentLikeMessage();
  const std::string text = writeMessage(message);
  const ParsedMessage parsed = parseMessage(text);

  EXPECT_EQ(parsed.contentType, "multipart/mixed");
  EXPECT_EQ(parsed.subject, message.subject);
  EXPECT_EQ(parsed.from, "field.tester@example.org");
  EXPECT_EQ(parsed.to, (std::vector<std::string>{"office@example.org", "lab@example.org"}));
  EXPECT_TRUE(parsed.hasDate);
  // Only the ending is fixed, and it is the sender's domain; the part before the '@' is left to
  // the writer.
  EXPECT_TRUE(parsed.messageID.ends_with("@example.org")) << parsed.messageID;
  EXPECT_EQ(parsed.bodyContentType, "text/plain");
  EXPECT_EQ(parsed.bodyCharset, "utf-8");
  EXPECT_EQ(parsed.body, message.body);
  ASSERT_EQ(parsed.attachments.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(parsed.attachments[i].contentType, "application/csv");
    EXPECT_EQ(parsed.attachments[i].encoding, "base64");
    EXPECT_EQ(parsed.attachments[i].fileName, message.attachments[i].fileName);
    // The decoded content must match byte for byte, the zero byte included.
    EXPECT_EQ(parsed.attachments[i].data,
              std::string(message.attachments[i].data.begin(), message.attachments[i].data.end()));
  }
  // Only the first line end is checked: the first LF must come right after the CR of the first
  // CRLF. With no LF at all, find gives npos, which never equals npos + 1 (that wraps to 0), so
  // the check fails then too.
  EXPECT_EQ(text.find("\n"), text.find("\r\n") + 1) << "lines end in CRLF";
}

TEST(MailMessage, EachMessageHasItsOwnIdentifier) {
  FreshContainer container;
  // Two messages written from the same input must still get different identifiers.
  EXPECT_NE(parseMessage(writeMessage(assessmentLikeMessage())).messageID,
            parseMessage(writeMessage(assessmentLikeMessage())).messageID);
}

// Typed texts reach the headers: they must arrive intact, encoded where they are not ASCII, and never
// start a header of their own.
TEST(MailMessage, TypedTextsAreEncodedAndCannotAddHeaders) {
  FreshContainer container;
  struct Case {
    std::string subject;
    std::string fileName;
    std::string expectedSubject;
    std::string expectedFileName;
    std::string rawSubjectMark;   // must appear in the header block
    std::string rawFileNameMark;  // likewise
  };
  // Plain ASCII passes through unchanged. The German case must use an encoded word for the subject
  // and a percent-encoded filename* parameter ("ü" is UTF-8 C3 BC, the space is %20). In the last
  // case each CR and each LF becomes one space, so "Hi\r\nBcc:" reads "Hi  Bcc:".
  const std::vector<Case> cases = {
      {"Plain", "plain.csv", "Plain", "plain.csv", "Subject: Plain", "filename=plain.csv"},
      {"Prüfung Größe äöü", "Prüf_ASS 1_7DAA_01012024.csv", "Prüfung Größe äöü",
       "Prüf_ASS 1_7DAA_01012024.csv", "=?UTF-8?", "filename*=UTF-8''Pr%C3%BCf_ASS%201_7DAA_01012024.csv"},
      {"Hi\r\nBcc: thief@example.com", "a\r\nContent-Type: text/html.csv", "Hi  Bcc: thief@example.com",
       "a  Content-Type: text/html.csv", "Subject: Hi  Bcc: thief@example.com", "a  Content-Type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subject);
    OutgoingMessage message = assessmentLikeMessage();
    message.subject = c.subject;
    message.attachments[0].fileName = c.fileName;
    const std::string text = writeMessage(message);
    const ParsedMessage parsed = parseMessage(text);
    EXPECT_EQ(parsed.subject, c.expectedSubject);
    ASSERT_FALSE(parsed.attachments.empty());
    EXPECT_EQ(parsed.attachments[0].fileName, c.expectedFileName);
    // Only the top header block is searched for the subject and for Bcc. The attachment's file
    // name sits in its own part's headers further down, so the file-name checks below search the
    // whole text.
    const std::string headers = headerBlock(text);
    EXPECT_NE(headers.find(c.rawSubjectMark), std::string::npos) << headers;
    EXPECT_EQ(headers.find("\r\nBcc:"), std::string::npos) << headers;
    EXPECT_NE(text.find(c.rawFileNameMark), std::string::npos) << text;
    EXPECT_EQ(text.find("\r\nContent-Type: text/html"), std::string::npos) << text;
  }
}

TEST(MailMessage, UnicodeBodyStaysUTF8AndUnknownTypesBecomeOctetStream) {
  FreshContainer container;
  OutgoingMessage message = assessmentLikeMessage();
  message.body = "Grüße aus dem Feld\nZeile zwei";
  message.attachments[0].mimeType = "not a type";
  const ParsedMessage parsed = parseMessage(writeMessage(message));
  EXPECT_EQ(parsed.bodyCharset, "utf-8");
  // The body's LF comes back as CRLF.
  EXPECT_EQ(parsed.body, "Grüße aus dem Feld\r\nZeile zwei");
  // A MIME type that does not parse is written as application/octet-stream.
  EXPECT_EQ(parsed.attachments[0].contentType, "application/octet-stream");
}

TEST(MailMessage, EnvelopeComesFromTheHeaders) {
  FreshContainer container;
  const auto envelope = readEnvelope(writeMessage(assessmentLikeMessage()));
  ASSERT_TRUE(envelope);
  EXPECT_EQ(envelope->sender, "field.tester@example.org");
  EXPECT_EQ(envelope->recipients, (std::vector<std::string>{"office@example.org", "lab@example.org"}));

  OutgoingMessage nobody = assessmentLikeMessage();
  nobody.toRecipients.clear();
  // No To addresses gives no envelope, and neither does text that is not a message.
  EXPECT_FALSE(readEnvelope(writeMessage(nobody)));
  EXPECT_FALSE(readEnvelope("not a message at all"));
}

}  // namespace
}  // namespace platform::mail
