#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/main_queue.h"
#include "platform/media/camera.h"
#include "platform/media/image.h"
#include "platform/media/photo_library.h"
#include "platform/media/privacy.h"
#include "platform/ui/application.h"
#include "support/fresh_container.h"

namespace platform::media::testing {

// The four quarters of the test pattern, as a table for orientation checks.
enum class Quarter { topLeft, topRight, bottomLeft, bottomRight };

inline ui::Color colorAt(const Image& image, Quarter quarter) {
  const int x = (quarter == Quarter::topLeft || quarter == Quarter::bottomLeft) ? image.pixelWidth() / 4
                                                                                : image.pixelWidth() * 3 / 4;
  const int y = (quarter == Quarter::topLeft || quarter == Quarter::topRight) ? image.pixelHeight() / 4
                                                                              : image.pixelHeight() * 3 / 4;
  return image.pixelAt(x, y);
}

// Names the pure colour a (JPEG-blurred) pixel is closest to: "red", "green", "blue", "yellow", "black",
// "white", or "other".
inline std::string colorName(ui::Color c) {
  auto on = [](double v) { return v > 0.7; };
  auto off = [](double v) { return v < 0.3; };
  if (on(c.r) && off(c.g) && off(c.b)) return "red";
  if (off(c.r) && on(c.g) && off(c.b)) return "green";
  if (off(c.r) && off(c.g) && on(c.b)) return "blue";
  if (on(c.r) && on(c.g) && off(c.b)) return "yellow";
  if (off(c.r) && off(c.g) && off(c.b)) return "black";
  if (on(c.r) && on(c.g) && on(c.b)) return "white";
  return "other";
}

// The colours of the four quarters, top-left, top-right, bottom-left, bottom-right.
inline std::vector<std::string> quarters(const Image& image) {
  return {colorName(colorAt(image, Quarter::topLeft)), colorName(colorAt(image, Quarter::topRight)),
          colorName(colorAt(image, Quarter::bottomLeft)), colorName(colorAt(image, Quarter::bottomRight))};
}

// A fresh container (in a folder of the given parent) and window on the virtual clock; `drain` lets the
// platform's queues (access answers, captures, library changes) and the main queue run until all is quiet.
class MediaTest : public ::testing::Test {
 protected:
  explicit MediaTest(const std::filesystem::path& containerParent = std::filesystem::temp_directory_path())
      : container(containerParent) {
    ui::Application::shared().reset();
  }
  ~MediaTest() override {
    drain();
    ui::Application::shared().reset();
  }

  void drain() {
    for (int round = 0; round < 10; ++round) {
      Privacy::answerQueue().waitUntilIdle();
      CaptureSession::captureQueue().waitUntilIdle();
      PhotoLibrary::shared().queue().waitUntilIdle();
      MainQueue::shared().runUntilIdle();
    }
  }

  FreshContainer container;
};

}  // namespace platform::media::testing
