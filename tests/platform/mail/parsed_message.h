/*
 * Parses a written message back with GMime into the flat ParsedMessage that the mail tests compare
 * against. parseMessage wraps the text in a memory stream and reads the headers. It then hands the
 * top MIME part, or each direct child of a top-level multipart, to readPart. readPart makes the
 * first part without a file name the body and every later part an attachment, taking each part's
 * decoded content from partContent; nested multiparts are passed over. readAddress flattens To,
 * groups included, into bare addresses and shown forms.
 */
#pragma once

// Reads a written message back with GMime, as a mail program would, for the mail tests.

#include <gmime/gmime.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct ParsedAttachment {
  std::string contentType;
  std::string fileName;
  // The content transfer encoding as GMime names it, such as "base64"; empty when GMime gives no
  // name.
  std::string encoding;
  // The content after the transfer encoding is undone, held as bytes in a string.
  std::string data;
};

struct ParsedMessage {
  std::string subject;
  std::string from;
  std::vector<std::string> to;  // every address, a group's members among them
  // Each entry of To as a reader shows it, names decoded: "Name <address>", "address" or
  // "Group: address, address;".
  std::vector<std::string> toAsRead;
  std::string messageID;
  bool hasDate = false;
  std::string contentType;  // of the whole message, "multipart/mixed"
  // The type and charset of the body part. Both stay empty, like body, when every part names a
  // file.
  std::string bodyContentType;
  std::string bodyCharset;
  std::string body;
  std::vector<ParsedAttachment> attachments;
};

namespace parsed_message_detail {

// Writes the part's content into a memory stream, which undoes the transfer encoding. It copies
// the stream's bytes by length so zero bytes survive, and takes the copy before releasing the
// stream that owns them.
inline std::string partContent(GMimePart* part) {
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  GMimeStream* stream = g_mime_stream_mem_new();
  g_mime_data_wrapper_write_to_stream(content, stream);
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
  std::string text(reinterpret_cast<const char*>(bytes->data), bytes->len);
  g_object_unref(stream);
  return text;
}

// Joins media type and subtype, so "text" and "plain" give "text/plain". The result always
// contains '/', so it is never empty, and readPart relies on that to tell whether a body was
// already taken.
inline std::string mimeType(GMimeObject* object) {
  GMimeContentType* type = g_mime_object_get_content_type(object);
  return std::string(g_mime_content_type_get_media_type(type)) + "/" +
         g_mime_content_type_get_media_subtype(type);
}

inline void readPart(GMimeObject* object, ParsedMessage& into) {
  // Only leaf parts are read; a nested multipart or a message part adds nothing.
  if (!GMIME_IS_PART(object)) return;
  GMimePart* part = GMIME_PART(object);
  const char* fileName = g_mime_part_get_filename(part);
  // A part is an attachment when it names a file or when the body is already set. For an unnamed
  // text part followed by two named CSV parts, the text becomes the body and both CSVs become
  // attachments. A second unnamed part would also become an attachment.
  if (fileName || !into.bodyContentType.empty()) {
    const char* encoding = g_mime_content_encoding_to_string(g_mime_part_get_content_encoding(part));
    into.attachments.push_back(
        {mimeType(object), fileName ? fileName : "", encoding ? encoding : "", partContent(part)});
  } else {
    into.bodyContentType = mimeType(object);
    const char* charset = g_mime_object_get_content_type_parameter(object, "charset");
    into.bodyCharset = charset ? charset : "";
    into.body = partContent(part);
  }
}

inline std::string readAddress(InternetAddress* address, std::vector<std::string>& addresses) {
  const char* name = internet_address_get_name(address);
  const std::string shownName = name ? name : "";
  if (INTERNET_ADDRESS_IS_GROUP(address)) {
    InternetAddressList* members = internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address));
    std::string shown = shownName + ":";
    for (int i = 0; i < internet_address_list_length(members); ++i)
      shown += (i == 0 ? " " : ", ") + readAddress(internet_address_list_get_address(members, i), addresses);
    return shown + ";";
  }
  const std::string mailbox = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address));
  addresses.push_back(mailbox);
  return shownName.empty() ? mailbox : shownName + " <" + mailbox + ">";
}

}  // namespace parsed_message_detail

inline ParsedMessage parseMessage(std::string_view text) {
  using namespace parsed_message_detail;
  // Initialised here, before any GMime object is made, so callers need no setup of their own.
  g_mime_init();
  ParsedMessage parsed;
  GMimeStream* stream = g_mime_stream_mem_new_with_buffer(text.data(), text.size());
  GMimeParser* parser = g_mime_parser_new_with_stream(stream);
  GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
  // If the text does not parse, the ParsedMessage stays default: empty strings, no parts, hasDate
  // false.
  if (message) {
    if (const char* subject = g_mime_message_get_subject(message)) parsed.subject = subject;
    InternetAddressList* from = g_mime_message_get_from(message);
    // Only the first From entry is read, and only its address.
    if (internet_address_list_length(from) > 0) {
      parsed.from = internet_address_mailbox_get_addr(
          INTERNET_ADDRESS_MAILBOX(internet_address_list_get_address(from, 0)));
    }
    InternetAddressList* to = g_mime_message_get_addresses(message, GMIME_ADDRESS_TYPE_TO);
    for (int i = 0; i < internet_address_list_length(to); ++i)
      parsed.toAsRead.push_back(readAddress(internet_address_list_get_address(to, i), parsed.to));
    if (const char* id = g_mime_message_get_message_id(message)) parsed.messageID = id;
    parsed.hasDate = g_mime_message_get_date(message) != nullptr;
    GMimeObject* top = g_mime_message_get_mime_part(message);
    parsed.contentType = mimeType(top);
    if (GMIME_IS_MULTIPART(top)) {
      GMimeMultipart* multipart = GMIME_MULTIPART(top);
      for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i)
        readPart(g_mime_multipart_get_part(multipart, i), parsed);
    } else {
      readPart(top, parsed);
    }
    g_object_unref(message);
  }
  g_object_unref(parser);
  g_object_unref(stream);
  return parsed;
}

// The header block of a message: everything before the first empty line.
inline std::string headerBlock(std::string_view text) {
  // Without a blank line, find gives npos and the whole text is returned.
  return std::string(text.substr(0, text.find("\r\n\r\n")));
}
