#pragma once

// A test's helper program as a child process, spoken to through pipes: lines go to its standard input,
// lines come back from its standard output. The child ends at the latest when this object does (SIGKILL).
//
//   ChildProcess child(HELPER_PROGRAM, {"build", "120"}, {"FTQ_HOME=/tmp/x"});
//   child.closeInput();
//   while (auto line = child.readLine()) ...
//   child.kill();

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace ftq::testing {

class ChildProcess {
 public:
  // `environment` entries ("NAME=value") are added to this process's own. With `errorsToo` the child's
  // standard error comes back with its standard output, line by line in the order written.
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment = {}, bool errorsToo = false) {
    int input[2];
    int output[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    if (errorsToo) posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);

    std::vector<std::string> argumentTexts{program};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& text : argumentTexts) argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<std::string> environmentTexts;
    for (char** entry = environ; *entry != nullptr; ++entry) environmentTexts.emplace_back(*entry);
    environmentTexts.insert(environmentTexts.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (auto& text : environmentTexts) envp.push_back(text.data());
    envp.push_back(nullptr);

    const int failed = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    input_ = ::fdopen(input[1], "w");
    output_ = ::fdopen(output[0], "r");
    if (failed != 0) {
      pid_ = -1;
      throw std::runtime_error("cannot start " + program);
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() {
    kill();
    closeInput();
    if (output_) std::fclose(output_);
  }

  void send(const std::string& lines) {
    std::fputs(lines.c_str(), input_);
    std::fflush(input_);
  }
  // The child reads the end of its input: a helper that reads to the end then finishes instead of waiting.
  void closeInput() {
    if (input_) std::fclose(input_);
    input_ = nullptr;
  }
  // The next line the child wrote; nothing once it has ended.
  std::optional<std::string> readLine() {
    std::string line;
    char buffer[256];
    while (line.empty() || line.back() != '\n') {
      if (std::fgets(buffer, sizeof buffer, output_) == nullptr) break;
      line += buffer;
    }
    if (line.empty()) return std::nullopt;
    if (line.back() == '\n') line.pop_back();
    return line;
  }
  // Ends the child at once, as a crash or the system would: no handler of its own runs.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    wait();
  }
  // Tells the child to end (SIGTERM, SIGINT), as the system or a person at its terminal would.
  void signal(int number) {
    if (pid_ > 0) ::kill(pid_, number);
  }
  // Waits for the child to end; its exit status (128 + signal when a signal ended it).
  int wait() {
    reap(0);
    return status_;
  }
  // Whether the child has ended, without waiting; wait() then gives its status at once.
  bool ended() { return reap(WNOHANG); }

 private:
  bool reap(int options) {
    if (pid_ <= 0) return true;
    int status = 0;
    if (::waitpid(pid_, &status, options) != pid_) return false;
    pid_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  }

  pid_t pid_ = -1;
  int status_ = -1;
  std::FILE* input_ = nullptr;
  std::FILE* output_ = nullptr;
};

}  // namespace ftq::testing
