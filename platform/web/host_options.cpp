/*
 * Reads the host's command-line options into HostOptions, prints their usage, and warns when the
 * bind address is not a loopback one. parse walks the arguments after the program's name and takes
 * a value either from "--name=value" or from the next argument. It checks that value with the
 * helpers here and throws std::invalid_argument naming the option. Arguments it does not know are
 * skipped.
 */
#include "platform/web/host_options.h"

#include <charconv>
#include <stdexcept>

#include "platform/foundation/loopback.h"

namespace platform::web {
namespace {

int parsePort(const std::string& text) {
  int port = -1;
  // from_chars accepts no sign, spaces or trailing text: "8080x" leaves `end` short of the end,
  // and "" or a number too large for int sets `error`.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (error != std::errc{} || end != text.data() + text.size() || port < 0 || port > 65535) {
    throw std::invalid_argument("--port needs a number from 0 to 65535, not \"" + text + "\"");
  }
  return port;
}

// "Album:N": the album's title may itself hold colons; the count follows the last one.
HostOptions::PhotoSeed parsePhotoSeed(const std::string& value) {
  // The last colon splits the text: "Trip: Rome:12" gives album "Trip: Rome" and count "12". Text
  // with no colon leaves both empty, and the check below rejects it.
  const auto colon = value.rfind(':');
  const std::string album = colon == std::string::npos ? "" : value.substr(0, colon);
  const std::string count = colon == std::string::npos ? "" : value.substr(colon + 1);
  int number = 0;
  auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), number);
  // "Album:" gives an empty count, which from_chars rejects; "Album:0" and "Album:1001" fail the 1
  // to 1000 range.
  if (album.empty() || error != std::errc{} || end != count.data() + count.size() || number < 1 ||
      number > 1000)
    throw std::invalid_argument("--seed-photos needs Album:N with N from 1 to 1000, not \"" + value + "\"");
  return {album, number};
}

}  // namespace

HostOptions HostOptions::parse(const std::vector<std::string>& arguments) {
  HostOptions options;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    std::string name = arguments[i];
    std::optional<std::string> value;
    // Only "--" names are split at '=': "--port=0" gives name "--port" and value "0", while "-h=1"
    // stays whole. "--port=" gives an empty value, which parsePort then rejects.
    if (auto equals = name.find('='); name.starts_with("--") && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    if (name == "--help" || name == "-h") {
      options.help = true;
      continue;
    }
    // The filter runs after the split, so "--other=x" is skipped too; a lone unknown name's
    // separate value is skipped on the next pass as another unknown argument.
    if (name != "--port" && name != "--bind" && name != "--scene" && name != "--seed-photos" &&
        name != "--mail-server")
      continue;
    if (!value) {
      if (i + 1 >= arguments.size()) throw std::invalid_argument(name + " needs a value");
      // The next argument is taken as the value whatever it is: "--port --bind" hands "--bind" to
      // parsePort, which throws.
      value = arguments[++i];
    }
    if (name == "--port") {
      options.port = parsePort(*value);
    } else if (name == "--bind") {
      if (value->empty()) throw std::invalid_argument("--bind needs an address");
      options.bindAddress = *value;
    } else if (name == "--mail-server") {
      if (!value->starts_with("smtp://") && !value->starts_with("smtps://"))
        throw std::invalid_argument("--mail-server needs an smtp:// or smtps:// address, not \"" + *value +
                                    "\"");
      options.mailServer = *value;
    } else if (name == "--seed-photos") {
      options.seedPhotos = parsePhotoSeed(*value);
    } else {
      // Only --scene reaches this branch, because every other name was filtered out above.
      options.scene = SceneReference::parse(*value);
      if (!options.scene)
        throw std::invalid_argument("--scene needs Storyboard:Identifier, not \"" + *value + "\"");
    }
  }
  return options;
}

std::string HostOptions::usage(std::string_view program) {
  return "Usage: " + std::string(program) +
         " [--port N] [--bind ADDRESS] [--scene Storyboard:Identifier] [--seed-photos Album:N]\n"
         "       [--mail-server smtp://HOST:PORT]\n"
         "  --port N         serve the screens on port N (default 8080; 0 takes a free port)\n"
         "  --bind ADDRESS   listen on ADDRESS instead of 127.0.0.1 (other machines can then reach it)\n"
         "  --scene S:I      show the scene with storyboard identifier I of storyboard S instead of the\n"
         "                   first screen (a list of scenes is at /dev)\n"
         "  --seed-photos A:N  add N generated photos (1 to 1000) to the photo library's album A first\n"
         "  --mail-server U  a device without a mail account gets one that sends through U\n";
}

std::optional<std::string> HostOptions::networkWarning() const {
  // The message prints `port` as it was given, so a port of 0 shows as 0 rather than the port that
  // was actually taken.
  if (platform::isLoopbackHost(bindAddress)) return std::nullopt;
  return "Warning: the application is served on " + bindAddress + " port " + std::to_string(port) +
         ", beyond this machine, over plain HTTP: the key the page shows on each of its requests crosses "
         "that "
         "network unencrypted, and anyone on that network who sees it can see and use the application, with "
         "all its records. Serve it on 127.0.0.1 (leave out --bind) unless "
         "that network is yours alone.";
}

}  // namespace platform::web
