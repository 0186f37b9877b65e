#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "FTQ/app/AppDelegate.h"
#include "support/fresh_container.h"

namespace ftq::testing {

// What the application's fatal path throws in tests instead of ending the process.
struct FatalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A fresh container and a fresh application delegate whose fatal path throws.
class AppFixture : public ::testing::Test {
 protected:
  AppFixture() {
    delegate.setFatalHandlerForTesting([](const std::string& line) { throw FatalError(line); });
    AppDelegate::setShared(&delegate);
  }

  std::filesystem::path documents() const { return container.root() / "Documents"; }
  std::filesystem::path storeFile() const { return documents() / AppDelegate::kStoreFileName; }

  static void writeFile(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }

  FreshContainer container;
  AppDelegate delegate;
};

}  // namespace ftq::testing
