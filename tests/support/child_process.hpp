#pragma once
// A program that a test runs beside itself: started without a shell, its standard output
// and error read through one pipe, and always stopped and reaped by the destructor.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tarvic_core::testing_support {

class ChildProcess {
 public:
  // Starts `argv[0]` (searched in PATH when it holds no '/'). Throws when it cannot start.
  explicit ChildProcess(const std::vector<std::string>& argv);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The next line of output (without its line end), or nullopt when none came in time or
  // the output ended.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout);
  // Sends `signal` and waits (bounded) for the end; the exit status, or 128 + the signal.
  int stop(int signal);
  // Waits (bounded) for the program to end by itself; nullopt when it did not.
  std::optional<int> wait(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  std::string buffered_;
  std::optional<int> status_;
};

// Whether `pid` still runs. A zombie that nobody has reaped yet has ended all the same.
bool process_alive(pid_t pid);
// The CPU time (user and system) a process has used so far, in clock ticks; 0 when it is gone.
long process_cpu_ticks(pid_t pid);

}  // namespace tarvic_core::testing_support
