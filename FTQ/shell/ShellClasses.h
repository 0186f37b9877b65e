#pragma once

namespace ftq {

// Registers the shell's screens (the start screen, the conditions of use, the home screen and their
// base) with the class registry, and gives every storyboard button exclusive touch and every storyboard
// text field the dark keyboard. Call before loading a storyboard; calling again does nothing.
void registerShellClasses();

class AppDelegate;
// Hands the delegate's open-URL callback to the sign-in (the provider's redirect) and makes its
// entering-background callback create the shared voice-command controller.
void connectShellToDelegate(AppDelegate& delegate);

}  // namespace ftq
