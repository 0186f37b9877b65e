#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/web/scene_catalog.h"

namespace platform::web {

// The browser host's command-line options. Loopback only unless --bind names another address.
struct HostOptions {
  std::string bindAddress = "127.0.0.1";
  int port = 8080;  // 0 takes any free port
  std::optional<SceneReference> scene;
  // Generated photos to add to an album of the photo library before the first screen (for trying out
  // photo screens without a camera).
  struct PhotoSeed {
    std::string album;
    int count = 0;
  };
  std::optional<PhotoSeed> seedPhotos;
  // The outgoing server ("smtp://127.0.0.1:2525") of the mail account a device without one is given.
  std::optional<std::string> mailServer;
  bool help = false;

  // Reads "--port N", "--bind ADDRESS", "--scene Storyboard:Identifier", "--seed-photos Album:N",
  // "--mail-server URL" (each also as "--name=value") and "--help" from the process's arguments (the first is the program); other arguments are the
  // application's and are left alone. Throws std::invalid_argument that names the faulty option.
  static HostOptions parse(const std::vector<std::string>& arguments);
  static std::string usage(std::string_view program);
  // What to tell the person starting the host when --bind serves the screens beyond this machine: the
  // host has no sign-in of its own, so anyone who can reach the address can use the application. Nothing
  // for a loopback address.
  std::optional<std::string> networkWarning() const;
};

}  // namespace platform::web
