#pragma once

namespace ftq {

// Registers the navigation controller, the alert screens and the assessment card with the class
// registry, so that storyboards can name them. Call before loading a storyboard; calling again does
// nothing.
void registerKitClasses();

}  // namespace ftq
