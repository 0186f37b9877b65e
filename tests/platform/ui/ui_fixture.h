/*
 * Fixtures for UI tests. UiTest switches the shared main queue to a virtual clock and resets the
 * shared application around each test. RecordingController appends every lifecycle callback it
 * receives to a log vector that several controllers can share, so a test can assert the exact
 * interleaving of their calls.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/main_queue.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/view_controller.h"

namespace platform::ui::testing {

// Every screen test starts on a fresh virtual clock with an empty window.
class UiTest : public ::testing::Test {
 protected:
  UiTest() : clock(MainQueue::shared().useVirtualClock()) { Application::shared().reset(); }
  // Repeats both constructor calls, so nothing a test leaves in the application or the main queue
  // reaches the next test.
  ~UiTest() override {
    Application::shared().reset();
    MainQueue::shared().useVirtualClock();
  }

  void runUntilIdle() { MainQueue::shared().runUntilIdle(); }
  void advance(double seconds) { MainQueue::shared().advance(seconds); }

  VirtualClock& clock;
};

// Writes its lifecycle callbacks into a shared log as "<name>.<callback>".
class RecordingController : public ViewController {
 public:
  RecordingController(std::string name, std::shared_ptr<std::vector<std::string>> log)
      : name_(std::move(name)), log_(std::move(log)) {}

  void viewDidLoad() override { record("didLoad"); }
  void viewWillAppear(bool) override { record("willAppear"); }
  void viewDidAppear(bool) override { record("didAppear"); }
  void viewWillDisappear(bool) override { record("willDisappear"); }
  void viewDidDisappear(bool) override { record("didDisappear"); }
  void viewWillLayoutSubviews() override { record("willLayout"); }
  void viewDidLayoutSubviews() override { record("didLayout"); }
  // Sizes are truncated to whole points, so 320.7 × 480 logs "willTransitionTo 320x480". The base
  // implementation still runs after the entry is logged.
  void viewWillTransitionToSize(Size size) override {
    record("willTransitionTo " + std::to_string(static_cast<int>(size.width)) + "x" +
           std::to_string(static_cast<int>(size.height)));
    ViewController::viewWillTransitionToSize(size);
  }

  void record(const std::string& what) { log_->push_back(name_ + "." + what); }

 private:
  std::string name_;
  std::shared_ptr<std::vector<std::string>> log_;
};

}  // namespace platform::ui::testing
