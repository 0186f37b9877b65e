#pragma once

#include <functional>
#include <string>

#include "platform/ui/view.h"

namespace platform::ui {

// The question the system itself asks the person (access to a device, deleting photos): a dimmed screen
// with a card holding the question and two answers. It belongs to no screen of the application and is
// shown above all of them (Window::addSystemView). The buttons are "systemPrompt.deny" and
// "systemPrompt.allow"; the first tap answers once and takes the prompt away. The system's notices are
// drawn alike, with one button: "systemNotice" and "systemNotice.ok".
class SystemPrompt : public View {
 public:
  using Answer = std::function<void(bool allowed)>;
  // Without `deny`, the card has the one button `allow`, a notice's.
  struct Buttons {
    std::string deny;
    std::string allow;
  };

  SystemPrompt(Rect frame, const std::string& title, const std::string& message, const Buttons& buttons,
               Answer answer, const std::string& identifier = "systemPrompt");
  std::string_view platformClassName() const override { return "SystemPermissionPrompt"; }

  // Puts a prompt above every screen of the key window.
  static std::shared_ptr<SystemPrompt> show(const std::string& title, const std::string& message,
                                            const Buttons& buttons, Answer answer);

  // Puts the system's notice above every screen, with the one button `ok` that takes it away; while a
  // notice shows, another is not added. Main thread.
  static void tell(const std::string& title, const std::string& message, const std::string& ok);

  // The question was answered elsewhere: the prompt goes and its buttons answer nothing.
  void withdraw();

 private:
  std::shared_ptr<View> button(const std::string& title, const std::string& identifier, Rect frame,
                               bool allows);

  Answer answer_;
};

// The application's name as the system shows it in its questions.
std::string applicationDisplayName();

// Tells the person, in the device's language and above every screen, that their answer to an access
// question could not be kept (the device's storage full): it holds until the application ends. Safe from
// any thread: the notice is drawn on the main queue.
void tellAccessAnswerNotKept();

}  // namespace platform::ui
