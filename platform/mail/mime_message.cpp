#include "platform/mail/mime_message.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/foundation/device_profile.h"
#include "platform/mail/gmime_support.h"

namespace platform::mail {
namespace detail {

void initialiseGMime() {
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

}  // namespace detail

namespace {

using detail::GObjectPointer;

struct GFreeRelease {
  void operator()(gpointer memory) const { g_free(memory); }
};

struct DateTimeRelease {
  void operator()(GDateTime* date) const {
    if (date) g_date_time_unref(date);
  }
};
using DateTimePointer = std::unique_ptr<GDateTime, DateTimeRelease>;

struct FormatOptionsRelease {
  void operator()(GMimeFormatOptions* options) const { g_mime_format_options_free(options); }
};

bool isPlainASCII(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// The moment in the device's time zone, as a Date header shows it.
DateTimePointer headerDate(Date date) {
  const auto seconds = static_cast<gint64>(std::floor(date.secondsSince1970));
  DateTimePointer utc(g_date_time_new_from_unix_utc(seconds));
  GTimeZone* zone = g_time_zone_new_identifier(DeviceProfile::current().timeZone.c_str());
  if (!zone) zone = g_time_zone_new_utc();
  DateTimePointer local(g_date_time_to_timezone(utc.get(), zone));
  g_time_zone_unref(zone);
  return local;
}

std::string messageIDDomain(const std::string& address) {
  const auto at = address.rfind('@');
  std::string domain = at == std::string::npos ? std::string() : address.substr(at + 1);
  for (char c : domain) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-')) return "localhost";
  }
  return domain.empty() ? "localhost" : domain;
}

GObjectPointer<GMimeStream> memoryStream(const void* bytes, std::size_t size) {
  return GObjectPointer<GMimeStream>(
      g_mime_stream_mem_new_with_buffer(static_cast<const char*>(bytes), size));
}

void setContent(GMimePart* part, const void* bytes, std::size_t size) {
  auto stream = memoryStream(bytes, size);
  GObjectPointer<GMimeDataWrapper> content(
      g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
  g_mime_part_set_content(part, content.get());
}

// The body as it was typed, in UTF-8: GMime's own text setter would pick another character set.
GObjectPointer<GMimeObject> textPart(const OutgoingMessage& message) {
  GObjectPointer<GMimeTextPart> part(
      g_mime_text_part_new_with_subtype(message.bodyIsHTML ? "html" : "plain"));
  setContent(GMIME_PART(part.get()), message.body.data(), message.body.size());
  g_mime_text_part_set_charset(part.get(), "utf-8");
  g_mime_part_set_content_encoding(GMIME_PART(part.get()), isPlainASCII(message.body)
                                                               ? GMIME_CONTENT_ENCODING_7BIT
                                                               : GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
  return GObjectPointer<GMimeObject>(GMIME_OBJECT(part.release()));
}

std::pair<std::string, std::string> splitMimeType(const std::string& mimeType) {
  const auto slash = mimeType.find('/');
  auto isToken = [](std::string_view text) {
    if (text.empty()) return false;
    for (unsigned char c : text) {
      if (!(std::isalnum(c) ||
            std::string_view("!#$&-^_.+").find(static_cast<char>(c)) != std::string_view::npos))
        return false;
    }
    return true;
  };
  if (slash == std::string::npos || !isToken(mimeType.substr(0, slash)) ||
      !isToken(mimeType.substr(slash + 1))) {
    return {"application", "octet-stream"};
  }
  return {mimeType.substr(0, slash), mimeType.substr(slash + 1)};
}

GObjectPointer<GMimeObject> attachmentPart(const MailAttachment& attachment) {
  auto [type, subtype] = splitMimeType(attachment.mimeType);
  GObjectPointer<GMimePart> part(g_mime_part_new_with_type(type.c_str(), subtype.c_str()));
  setContent(part.get(), attachment.data.data(), attachment.data.size());
  g_mime_part_set_content_encoding(part.get(), GMIME_CONTENT_ENCODING_BASE64);
  const std::string fileName = withoutControlCharacters(attachment.fileName);
  if (!fileName.empty()) {
    g_mime_part_set_filename(part.get(), fileName.c_str());
    // GMime would pick the narrowest character set that holds the name; receivers expect UTF-8.
    GMimeObject* object = GMIME_OBJECT(part.get());
    GMimeParamList* dispositionParameters =
        g_mime_content_disposition_get_parameters(g_mime_object_get_content_disposition(object));
    GMimeParamList* typeParameters =
        g_mime_content_type_get_parameters(g_mime_object_get_content_type(object));
    for (auto [list, name] :
         {std::pair{dispositionParameters, "filename"}, std::pair{typeParameters, "name"}}) {
      if (GMimeParam* parameter = g_mime_param_list_get_parameter(list, name)) {
        g_mime_param_set_charset(parameter, "utf-8");
      }
    }
  }
  return GObjectPointer<GMimeObject>(GMIME_OBJECT(part.release()));
}

void collectAddresses(InternetAddressList* list, std::vector<std::string>& into) {
  if (!list) return;
  const int count = internet_address_list_length(list);
  for (int i = 0; i < count; ++i) {
    InternetAddress* address = internet_address_list_get_address(list, i);
    if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
      // A domain in its ASCII form (IDNA's A-label), as every server takes it.
      const char* text = internet_address_mailbox_get_idn_addr(INTERNET_ADDRESS_MAILBOX(address));
      if (text && *text) into.emplace_back(text);
    } else if (INTERNET_ADDRESS_IS_GROUP(address)) {
      collectAddresses(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)), into);
    }
  }
}

struct ParserOptionsRelease {
  void operator()(GMimeParserOptions* options) const { g_mime_parser_options_free(options); }
};

// Whether a mailbox's address, or every address of a group, has a local part and a domain that has an ASCII
// form: GMime takes "<lab>" or a quoted name alone as a mailbox, which no mail reaches, and keeps a domain
// that IDNA cannot write in ASCII ("\U0001F600.example") as it is, which no server is asked for.
bool namesOnlyWholeAddresses(InternetAddress* address) {
  if (INTERNET_ADDRESS_IS_GROUP(address)) {
    InternetAddressList* members = internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address));
    const int count = members ? internet_address_list_length(members) : 0;
    for (int i = 0; i < count; ++i) {
      if (!namesOnlyWholeAddresses(internet_address_list_get_address(members, i))) return false;
    }
    return true;
  }
  const char* text = internet_address_mailbox_get_idn_addr(INTERNET_ADDRESS_MAILBOX(address));
  const std::string_view mailbox = text ? text : "";
  const auto at = mailbox.rfind('@');
  return at != std::string_view::npos && at > 0 && at + 1 < mailbox.size() &&
         isPlainASCII(mailbox.substr(at + 1));
}

// How many mailboxes a list holds, a group's members each counted.
int mailboxCount(InternetAddressList* list) {
  int count = 0;
  for (int i = 0; list && i < internet_address_list_length(list); ++i) {
    InternetAddress* address = internet_address_list_get_address(list, i);
    count += INTERNET_ADDRESS_IS_GROUP(address)
                 ? mailboxCount(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)))
                 : 1;
  }
  return count;
}

// What a person typed into a To field, made ready for GMime, and how many entries it has.
struct TypedList {
  std::string text;
  int entries = 0;  // each member of a group counted, an empty entry not
};

// RFC 5322 parts recipients with commas and ends a group ("Team: a@example.org, b@example.org;") with a
// semicolon; many mail programs part recipients with a semicolon as well. So a semicolon that ends no group
// becomes a comma. Quoted names, comments, addresses in angle brackets and domain literals are passed over.
// The entries are counted because GMime leaves out some it cannot read without a word ("x <>").
TypedList readTypedList(std::string_view typed) {
  TypedList list{std::string(typed)};
  std::string& text = list.text;
  bool quoted = false;
  bool inAngles = false;
  bool inLiteral = false;
  int commentDepth = 0;
  bool inGroup = false;
  bool entryHasText = false;
  const auto endEntry = [&] {
    if (entryHasText) ++list.entries;
    entryHasText = false;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if ((quoted || commentDepth > 0) && c == '\\') {
      ++i;  // an escaped character
    } else if (quoted) {
      quoted = c != '"';
    } else if (commentDepth > 0) {
      commentDepth += c == '(' ? 1 : c == ')' ? -1 : 0;
    } else if (inAngles) {
      inAngles = c != '>';
    } else if (inLiteral) {
      inLiteral = c != ']';
    } else if (c == '(') {
      ++commentDepth;  // a comment alone is no entry
    } else if (c == ':' && !inGroup) {
      inGroup = true;
      entryHasText = false;  // the group's name is no entry of its own
    } else if (c == ';' && inGroup) {
      endEntry();
      inGroup = false;
    } else if (c == ';' || c == ',') {
      text[i] = ',';
      endEntry();
    } else if (c != ' ' && c != '\t') {
      entryHasText = true;
      quoted = c == '"';
      inAngles = c == '<';
      inLiteral = c == '[';
    }
  }
  endEntry();
  return list;
}

// A name as the To field shows it: as typed where it is words alone, else quoted.
std::string phrase(std::string_view name) {
  const bool words = std::all_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || std::isalnum(byte) || c == ' ' ||
           std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
  });
  if (words) return std::string(name);
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// A recipient as it goes into the To field and reads back the same: GMime's own writer leaves a name with
// quotation marks in it unquoted (Jörg "JM" Müller), which reads back as another name (Jörg JM Müller).
std::string recipientText(InternetAddress* address) {
  const char* name = internet_address_get_name(address);
  const std::string shownName = name && *name ? phrase(name) : "";
  if (INTERNET_ADDRESS_IS_GROUP(address)) {
    InternetAddressList* members = internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address));
    std::string text = shownName + ":";
    for (int i = 0; members && i < internet_address_list_length(members); ++i)
      text += (i == 0 ? " " : ", ") + recipientText(internet_address_list_get_address(members, i));
    return text + ";";
  }
  const std::string mailbox = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address));
  return shownName.empty() ? mailbox : shownName + " <" + mailbox + ">";
}

}  // namespace

TypedRecipients parseRecipients(std::string_view typed) {
  detail::initialiseGMime();
  TypedRecipients result;
  const TypedList typedList = readTypedList(withoutControlCharacters(typed));
  std::string text = typedList.text;
  // An empty entry is no recipient left out, but GMime warns of one at the start (", lab@example.org").
  text.erase(0, std::min(text.find_first_not_of(", "), text.size()));
  // GMime leaves out what it cannot read as an address, and says so only to a warning callback.
  std::unique_ptr<GMimeParserOptions, ParserOptionsRelease> options(g_mime_parser_options_new());
  g_mime_parser_options_set_warning_callback(
      options.get(),
      [](gint64, GMimeParserWarning warning, const gchar*, gpointer allRead) {
        if (warning == GMIME_WARN_INVALID_ADDRESS_LIST) *static_cast<bool*>(allRead) = false;
      },
      &result.allRead);
  GObjectPointer<InternetAddressList> list(internet_address_list_parse(options.get(), text.c_str()));
  // Some it leaves out without a word ("x <>").
  if (mailboxCount(list.get()) < typedList.entries) result.allRead = false;
  if (!list) return result;
  const int count = internet_address_list_length(list.get());
  for (int i = 0; i < count; ++i) {
    InternetAddress* address = internet_address_list_get_address(list.get(), i);
    if (!namesOnlyWholeAddresses(address)) {
      result.allRead = false;
      continue;
    }
    result.recipients.push_back(recipientText(address));
  }
  return result;
}

std::string withoutControlCharacters(std::string_view text) {
  std::string clean(text);
  for (char& c : clean) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) c = ' ';
  }
  return clean;
}

std::string writeMessage(const OutgoingMessage& message) {
  detail::initialiseGMime();
  GObjectPointer<GMimeMessage> mime(g_mime_message_new(TRUE));

  const std::string senderName = withoutControlCharacters(message.from.name);
  const std::string senderAddress = withoutControlCharacters(message.from.address);
  g_mime_message_add_mailbox(mime.get(), GMIME_ADDRESS_TYPE_FROM,
                             senderName.empty() ? nullptr : senderName.c_str(), senderAddress.c_str());
  InternetAddressList* to = g_mime_message_get_addresses(mime.get(), GMIME_ADDRESS_TYPE_TO);
  for (const auto& recipient : message.toRecipients) {
    const std::string clean = withoutControlCharacters(recipient);
    if (InternetAddressList* parsed = internet_address_list_parse(nullptr, clean.c_str())) {
      internet_address_list_append(to, parsed);
      g_object_unref(parsed);
    }
  }
  g_mime_message_set_subject(mime.get(), withoutControlCharacters(message.subject).c_str(), "utf-8");
  DateTimePointer date = headerDate(message.date);
  g_mime_message_set_date(mime.get(), date.get());
  std::unique_ptr<char, GFreeRelease> messageID(
      g_mime_utils_generate_message_id(messageIDDomain(message.from.address).c_str()));
  g_mime_message_set_message_id(mime.get(), messageID.get());

  GObjectPointer<GMimeObject> text = textPart(message);
  if (message.attachments.empty()) {
    g_mime_message_set_mime_part(mime.get(), text.get());
  } else {
    GObjectPointer<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
    g_mime_multipart_add(mixed.get(), text.get());
    for (const auto& attachment : message.attachments) {
      g_mime_multipart_add(mixed.get(), attachmentPart(attachment).get());
    }
    g_mime_message_set_mime_part(mime.get(), GMIME_OBJECT(mixed.get()));
  }

  std::unique_ptr<GMimeFormatOptions, FormatOptionsRelease> options(g_mime_format_options_new());
  g_mime_format_options_set_newline_format(options.get(), GMIME_NEWLINE_FORMAT_DOS);
  g_mime_format_options_set_param_encoding_method(options.get(), GMIME_PARAM_ENCODING_METHOD_RFC2231);
  GObjectPointer<GMimeStream> output(g_mime_stream_mem_new());
  g_mime_object_write_to_stream(GMIME_OBJECT(mime.get()), options.get(), output.get());
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(output.get()));
  return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

std::optional<Envelope> readEnvelope(std::string_view messageText) {
  detail::initialiseGMime();
  auto stream = memoryStream(messageText.data(), messageText.size());
  GObjectPointer<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
  GObjectPointer<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
  if (!message) return std::nullopt;
  std::vector<std::string> senders;
  collectAddresses(g_mime_message_get_from(message.get()), senders);
  Envelope envelope;
  for (auto type : {GMIME_ADDRESS_TYPE_TO, GMIME_ADDRESS_TYPE_CC, GMIME_ADDRESS_TYPE_BCC}) {
    collectAddresses(g_mime_message_get_addresses(message.get(), type), envelope.recipients);
  }
  if (senders.empty() || envelope.recipients.empty()) return std::nullopt;
  envelope.sender = senders.front();
  return envelope;
}

}  // namespace platform::mail
