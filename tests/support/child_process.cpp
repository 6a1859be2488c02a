/*
 * Runs a program beside a test and reads its output through one pipe. The constructor spawns it
 * with posix_spawnp, with both standard output and standard error duplicated onto the write end of
 * a close-on-exec pipe, and the parent keeps only the read end. `read_line` splits the piped bytes
 * on '\n' under a deadline, while `wait` polls `waitpid` without blocking. `stop` signals the
 * program, waits, and then kills it. Once the program is reaped, `status_` caches the decoded
 * status, so `wait`, `stop` and the destructor never reap twice. The two free functions read
 * `/proc/<pid>/stat`.
 */
#include "support/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/time_scale.hpp"

extern char** environ;

namespace tarvic_core::testing_support {

namespace {
// A normal exit gives its exit code, and death by a signal gives 128 plus the signal, so SIGKILL
// (9) gives 137. Any other status gives -1.
int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}
}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  int pipe_fds[2];
  // The duplicated descriptors 1 and 2 lose the close-on-exec flag, so the child keeps only those
  // two and not the raw pipe ends.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const int rc = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's write end closed, `read` sees end of output once the child's copies close.
  close(pipe_fds[1]);
  output_ = pipe_fds[0];
  // The constructor throws, so the destructor will not run; the read end is closed here instead.
  if (rc != 0) {
    close(output_);
    throw std::runtime_error("cannot start " + argv[0]);
  }
}

ChildProcess::~ChildProcess() {
  // A program not yet reaped is killed and reaped here, so no zombie is left behind.
  if (!status_) stop(SIGKILL);
  close(output_);
}

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + scaled(timeout);
  for (;;) {
    // Lines already buffered are served first, so one chunk holding several lines feeds several
    // calls without another read.
    if (auto end = buffered_.find('\n'); end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // A remainder under one millisecond truncates to 0 and ends the wait.
    if (left.count() <= 0) return std::nullopt;
    pollfd entry{output_, POLLIN, 0};
    // A poll time-out or interruption loops back to check the deadline again.
    if (poll(&entry, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[512];
    const ssize_t n = read(output_, chunk, sizeof chunk);
    // A return of 0 is end of output. A partial line without '\n' stays buffered and is not
    // returned.
    if (n <= 0) return std::nullopt;
    buffered_.append(chunk, static_cast<std::size_t>(n));
  }
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  const auto deadline = std::chrono::steady_clock::now() + scaled(timeout);
  for (;;) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = decode_status(status);
      return status_;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int ChildProcess::stop(int signal) {
  // An already reaped pid is never signalled again.
  if (status_) return *status_;
  kill(pid_, signal);
  if (auto status = wait(std::chrono::seconds(5))) return *status;
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  status_ = decode_status(status);
  return *status_;
}

bool process_alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The command in parentheses may itself hold spaces or ')', so the search runs from the end. The
  // state letter sits two characters after the last ')'.
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z' && line[close + 2] != 'X';
}

long process_cpu_ticks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  const auto close = line.rfind(')');
  if (close == std::string::npos) return 0;
  // After the command: state (field 3) ... utime (14), stime (15).
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  // Counting resumes at field 3, and the loop stops early if the line has fewer fields.
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

}  // namespace tarvic_core::testing_support
