#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {
class ViewController;
}

namespace platform::web {

// What an application hands the host to be run in a browser.
struct HostedApplication {
  // On the main queue once the screens are served, before the first screen is shown (the delegate's
  // launch).
  std::function<void()> launch;
  // On the main queue when SIGINT or SIGTERM arrives, before the process ends, once the text being typed
  // has ended its editing (as a device puts its keyboard away first).
  std::function<void()> terminate;
  // On the main queue when the application leaves the front for the system's settings page (the delegate's
  // will-resign-active and did-enter-background), and when the person comes back (will-enter-foreground
  // and did-become-active).
  std::function<void()> resignActive;
  std::function<void()> becomeActive;
  // Searched for storyboards and images before the main bundle.
  std::vector<std::filesystem::path> resourceDirectories;
  // On the main queue after launch, when no --scene was asked for: the first screen, in place of the main
  // storyboard's initial scene (nothing shows the initial scene).
  std::function<std::shared_ptr<platform::ui::ViewController>()> firstScreen;
  // On the main queue with an address that comes back into the application (the sign-in provider's
  // redirect to /redirect); true when it was taken.
  std::function<bool(const std::string& url)> openURL;
  // Servers beyond the host that the page may show images from (a map's tile server), as sources of a
  // Content-Security-Policy (see policySourceOf).
  std::vector<std::string> imageSources;
};

// Runs the application in the browser host until SIGINT or SIGTERM: reads the host options from
// `arguments` (see HostOptions), holds the container (see ContainerLock; when another running application
// holds it, says so and returns 1 without writing anything), serves the screens, launches, shows the first screen (the --scene, else
// the application's first screen, else the initial scene of the main storyboard when there is one),
// prints the address to open and runs the main queue on the calling thread. Returns the process's exit
// code.
int runHostedApplication(const std::vector<std::string>& arguments, const HostedApplication& application);

}  // namespace platform::web
