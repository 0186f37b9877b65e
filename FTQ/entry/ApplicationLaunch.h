#pragma once

#include <functional>
#include <memory>

#include "platform/ui/view_controller.h"

namespace ftq {

// The application's run in the browser host, from the command line of `main`: the Info values given as
// "--info KEY=VALUE" applied, every class the storyboards name registered, the application delegate made
// the shared one and given the launch, activity and termination callbacks and the sign-in provider's
// redirect. The host shows the screens to a browser and runs the main queue until the process is asked to
// end. The first screen is the storyboard's unless `firstScreen` makes another. Returns the exit status.
int runApplication(int argc, char** argv,
                   std::function<std::shared_ptr<platform::ui::ViewController>()> firstScreen = {});

}  // namespace ftq
