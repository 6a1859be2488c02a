#pragma once
// Child processes of the multi-process program.
//
// A child is the program itself, started again from /proc/self/exe with the parent's
// arguments and internal arguments that name its role and the shared store it works on.
// main() looks for them before anything else and runs the child's body instead of the
// program. A bare fork of the running program would keep only the forking thread alive in
// the copy, with whatever locks the other threads held at that moment; a fresh program
// starts clean and reads its configuration itself.
//
// A child ends with its parent. The kernel sends it SIGKILL when the parent goes
// (PR_SET_PDEATHSIG), and the parent's exit watcher stops and reaps its children before it
// ends the process. The kernel ties the death signal to the thread that forked the child, so
// every child is forked by one thread of the parent that lives as long as the process: a
// child started from a short-lived thread outlives that thread.
//
// Children ignore SIGINT from the start: an interrupt typed at the terminal reaches the whole
// process group, and the parent decides when its children end. SIGTERM, the parent's stop,
// sets the child's own exit request (process_child_install_signals).
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvic_core {

inline constexpr std::string_view PROCESS_CHILD_ROLE_ARGUMENT = "--tarvic-child=";
inline constexpr std::string_view PROCESS_CHILD_STORE_ARGUMENT = "--tarvic-store=";
inline constexpr std::string_view PROCESS_CHILD_VALUE_ARGUMENT = "--tarvic-arg=";

// How a program was started, read from its command line.
struct ProcessChildInvocation {
  std::optional<std::string> role;  // set only in a child
  std::string store_name;           // empty when none was handed over
  std::vector<std::string> role_arguments;  // the values handed to the child's body, in order
  // The command line without the internal arguments: what the configuration's parser and
  // set_process_arguments are to see, the same as in the parent.
  std::vector<std::string> arguments;
};

ProcessChildInvocation process_child_invocation(int argc, char** argv);

struct ProcessChildLaunch {
  std::string role;
  std::string store_name;  // empty: none is handed over
  // The program's own arguments (program name first); empty: process_arguments().
  std::vector<std::string> arguments;
  std::string executable = "/proc/self/exe";
  // Values for the child's body (device path, port, ...), handed over as internal arguments.
  std::vector<std::string> role_arguments;
  // Descriptors the child inherits under the same numbers (every other one is closed on exec).
  std::vector<int> inherited_fds;
};

// Starts a child and records it for process_children_stop. Its pid, or nullopt (logged at
// ERROR) when it could not be started.
std::optional<pid_t> process_child_launch(const ProcessChildLaunch& launch);

// Stops one recorded child: SIGTERM, up to `grace` for it to end, then SIGKILL; reaped before
// this returns. Nothing happens for a pid that is not a recorded child.
void process_child_stop(pid_t pid, std::chrono::milliseconds grace = std::chrono::milliseconds(1000));

// Whether a recorded child has ended: its wait status (reaped and forgotten), or nullopt
// while it runs (also for a pid that is not a recorded child).
std::optional<int> process_child_poll(pid_t pid);

// The children started and not yet reaped.
std::vector<pid_t> process_children();

// Reaps the recorded children that have ended on their own (the update child, once its
// work is over), so none lingers as a zombie until the parent ends.
void process_children_reap();

// A recorded child that has ended, with its wait status (as waitpid gives it).
struct ProcessChildEnd {
  pid_t pid = 0;
  std::string role;
  int status = 0;
};
// Reaps like process_children_reap and tells which children ended, and how.
std::vector<ProcessChildEnd> process_children_reap_ended();

// "exit status 1", "killed by signal 9 (Killed)": a wait status as a log line names it.
std::string process_child_status_text(int status);

// Stops every recorded child: SIGTERM, up to `grace` for them to end, then SIGKILL; each is
// reaped before this returns, so no child outlives a parent that calls it before ending.
void process_children_stop(std::chrono::milliseconds grace = std::chrono::milliseconds(1000));

// In a child: SIGINT ignored, SIGTERM sets the process's exit request. Also notes the parent,
// for process_child_parent_gone.
void process_child_install_signals();

// In a child: true once the parent that started it has ended (the child was handed to
// another process). The death signal normally ends the child first; loops check this too so
// that a child never serves on after its parent, whatever became of the death signal.
bool process_child_parent_gone();

}  // namespace tarvic_core
