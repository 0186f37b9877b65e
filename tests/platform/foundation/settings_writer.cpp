// Changes the settings in a file of their own, for the durability test: first a large list, then rounds
// that each set "Round" to n and "Cells-<n % 3>" to the cells of round n in one change, saying "saved n"
// once a round is reported saved and "done <steps>" at the end; the changes are folded into the file on
// the way, on the defaults' own thread. With a step number it says "stopped" before the n-th file step (a
// write to a file, a flush, a rename, a removal), on whichever thread makes it, and waits to be killed: the
// test kills it at a point chosen by a count of steps, not by a timer.
//
//   settings_writer <settings file> <n, 0 for never>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/foundation/user_defaults.h"
#include "settings_rounds.h"

namespace {

std::atomic<long> steps = 0;
std::atomic<long> stopBefore = 0;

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

// The file steps of the defaults, from whichever thread; the pipe to the test is not one of them.
extern "C" ssize_t write(int descriptor, const void* bytes, size_t size) {
  static const auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
  if (descriptor > STDERR_FILENO) countStep();
  return next(descriptor, bytes, size);
}

extern "C" int fsync(int descriptor) {
  static const auto next = real<int (*)(int)>("fsync");
  countStep();
  return next(descriptor);
}

extern "C" int rename(const char* from, const char* to) {
  static const auto next = real<int (*)(const char*, const char*)>("rename");
  countStep();
  return next(from, to);
}

extern "C" int remove(const char* path) {
  static const auto next = real<int (*)(const char*)>("remove");
  countStep();
  return next(path);
}

extern "C" int unlink(const char* path) {
  static const auto next = real<int (*)(const char*)>("unlink");
  countStep();
  return next(path);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: settings_writer <settings file> <n>\n";
    return 2;
  }
  platform::UserDefaults defaults{argv[1]};
  stopBefore = std::atol(argv[2]);
  if (!defaults.set("Layout", settings_rounds::layout())) {
    std::cerr << "the layout was not saved\n";
    return 2;
  }
  for (int round = 1; round <= settings_rounds::kRounds; ++round) {
    if (!defaults.setValues({{"Round", round}, {settings_rounds::cellsKey(round), settings_rounds::cells(round)}})) {
      std::cerr << "round " << round << " was not saved\n";
      return 2;
    }
    std::cout << "saved " << round << std::endl;
  }
  defaults.synchronize();
  std::cout << "done " << steps << std::endl;
  return 0;
}
