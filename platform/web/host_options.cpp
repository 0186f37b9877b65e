#include "platform/web/host_options.h"

#include <charconv>
#include <stdexcept>

namespace platform::web {
namespace {

int parsePort(const std::string& text) {
  int port = -1;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (error != std::errc{} || end != text.data() + text.size() || port < 0 || port > 65535) {
    throw std::invalid_argument("--port needs a number from 0 to 65535, not \"" + text + "\"");
  }
  return port;
}

}  // namespace

HostOptions HostOptions::parse(const std::vector<std::string>& arguments) {
  HostOptions options;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    std::string name = arguments[i];
    std::optional<std::string> value;
    if (auto equals = name.find('='); name.starts_with("--") && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    if (name == "--help" || name == "-h") {
      options.help = true;
      continue;
    }
    if (name != "--port" && name != "--bind" && name != "--scene") continue;
    if (!value) {
      if (i + 1 >= arguments.size()) throw std::invalid_argument(name + " needs a value");
      value = arguments[++i];
    }
    if (name == "--port") {
      options.port = parsePort(*value);
    } else if (name == "--bind") {
      if (value->empty()) throw std::invalid_argument("--bind needs an address");
      options.bindAddress = *value;
    } else {
      options.scene = SceneReference::parse(*value);
      if (!options.scene)
        throw std::invalid_argument("--scene needs Storyboard:Identifier, not \"" + *value + "\"");
    }
  }
  return options;
}

std::string HostOptions::usage(std::string_view program) {
  return "Usage: " + std::string(program) +
         " [--port N] [--bind ADDRESS] [--scene Storyboard:Identifier]\n"
         "  --port N         serve the screens on port N (default 8080; 0 takes a free port)\n"
         "  --bind ADDRESS   listen on ADDRESS instead of 127.0.0.1 (other machines can then reach it)\n"
         "  --scene S:I      show the scene with storyboard identifier I of storyboard S instead of the\n"
         "                   first screen (a list of scenes is at /dev)\n";
}

}  // namespace platform::web
