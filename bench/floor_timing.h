#pragma once

// Timing a piece of the application against its floor, the least any program pays for the same result
// (plain SQLite in this process, or the sqlite3 shell as a process of its own). The two alternate round by
// round in one process, so that a changing load of the machine falls on both alike, and each reports the
// median of its rounds. CPU time is the figure compared: on a shared machine the wall clock also counts
// the time other processes held the core.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace floor_timing {

// What one run cost: CPU seconds (of this process, or of the child that did the work) and wall seconds.
struct Spent {
  double cpu = 0;
  double wall = 0;
};

inline double processCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

inline double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs `work` in this process.
template <class Work>
Spent spentOn(Work&& work) {
  const double cpuBefore = processCpuSeconds();
  const double wallBefore = wallSeconds();
  work();
  return {processCpuSeconds() - cpuBefore, wallSeconds() - wallBefore};
}

// Runs a program (found on the PATH, no shell in between) with its output thrown away; its own CPU time.
inline Spent spentOnProgram(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const double wallBefore = wallSeconds();
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + arguments.front());
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(arguments.front() + " failed");
  const double wall = wallSeconds() - wallBefore;
  auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec * 1e-6; };
  return {seconds(usage.ru_utime) + seconds(usage.ru_stime), wall};
}

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The rounds of one benchmark: the work's and the floor's, side by side.
class Comparison {
 public:
  void add(Spent work, Spent floor) {
    work_.push_back(work);
    floor_.push_back(floor);
  }

  // Counters: the medians in milliseconds, and the work's medians over the floor's ("x_floor" by CPU
  // time, "x_floor_wall" by the wall clock).
  void report(benchmark::State& state) const {
    const double workCpu = median(cpu(work_));
    const double floorCpu = median(cpu(floor_));
    const double workWall = median(wall(work_));
    const double floorWall = median(wall(floor_));
    state.counters["cpu_ms"] = workCpu * 1e3;
    state.counters["floor_cpu_ms"] = floorCpu * 1e3;
    state.counters["x_floor"] = floorCpu > 0 ? workCpu / floorCpu : 0;
    state.counters["x_floor_wall"] = floorWall > 0 ? workWall / floorWall : 0;
  }

 private:
  static std::vector<double> cpu(const std::vector<Spent>& runs) {
    std::vector<double> values;
    for (const auto& run : runs) values.push_back(run.cpu);
    return values;
  }
  static std::vector<double> wall(const std::vector<Spent>& runs) {
    std::vector<double> values;
    for (const auto& run : runs) values.push_back(run.wall);
    return values;
  }

  std::vector<Spent> work_;
  std::vector<Spent> floor_;
};

}  // namespace floor_timing
