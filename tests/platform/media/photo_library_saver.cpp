// Saves three photos into the photo library of the container that FTQ_HOME names, for the durability test,
// saying "saved" after each save is reported done and "done <steps>" at the end. With a step number n it
// says "stopped" before the library's n-th file step (a write to a file, a rename) and waits to be killed:
// the test kills it at a point chosen by a count of steps, not by a timer.
//
//   photo_library_saver <n, 0 for never>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "platform/foundation/date.h"
#include "platform/media/generated_photos.h"
#include "platform/media/photo_library.h"

namespace {

long steps = 0;
long stopBefore = 0;

void countStep() {
  if (++steps != stopBefore) return;
  std::fputs("stopped\n", stdout);
  std::fflush(stdout);
  for (;;) ::pause();
}

template <class Function>
Function real(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

// The file steps of the library, wherever they are made from; the pipe to the test is not one of them.
extern "C" ssize_t write(int descriptor, const void* bytes, size_t size) {
  static const auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
  if (descriptor > STDERR_FILENO) countStep();
  return next(descriptor, bytes, size);
}

extern "C" int rename(const char* from, const char* to) {
  static const auto next = real<int (*)(const char*, const char*)>("rename");
  countStep();
  return next(from, to);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: photo_library_saver <n>\n";
    return 2;
  }
  const auto photo = platform::media::generatedPhoto(1, 96, 72);
  auto& library = platform::media::PhotoLibrary::shared();
  library.fetchAllAssets();  // the library opens, and cleans up, before the steps are counted
  steps = 0;
  stopBefore = std::atol(argv[1]);
  for (int number = 1; number <= 3; ++number) {
    if (!library.addPhotosAsSystem("FTQ", {{photo, platform::Date::now()}})) {
      std::cerr << "photo " << number << " was not saved\n";
      return 2;
    }
    std::cout << "saved" << std::endl;
  }
  std::cout << "done " << steps << std::endl;
  return 0;
}
