#pragma once

namespace ftq {

// Registers every class the application's storyboards name: the kit's screens, the themed and designable
// controls, the shell's screens and the screens the home screen opens. Call before loading a storyboard;
// calling again does nothing.
void registerApplicationClasses();

}  // namespace ftq
