#include "tarvic_core/process/zq_process_child.hpp"

#include <fmt/format.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "tarvic_core/callback/zq_callback.hpp"
#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/logger/zq_logger.hpp"

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace tarvic_core {

namespace {

struct Child {
  pid_t pid;
  std::string role;
};
std::mutex children_mutex;
std::vector<Child> children;

std::atomic<pid_t> noted_parent{0};

void on_terminate(int) { CallbackSystemExit::instance().request(); }

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Runs in the forked copy, before exec: async-signal-safe calls only, since the other
// threads of the parent may have held any lock at the moment of the fork.
[[noreturn]] void exec_child(const char* executable, char* const* argv, pid_t parent, const int* keep,
                             std::size_t keep_count) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, nullptr);  // an ignored signal stays ignored across exec
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The parent may have ended before the death signal was armed; nothing would send it then.
  if (getppid() != parent) _exit(127);
  // Descriptors that some library opened without close-on-exec must not reach the child.
  syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
  // Only the descriptors handed over on purpose survive the exec.
  for (std::size_t i = 0; i < keep_count; ++i) fcntl(keep[i], F_SETFD, 0);
  execv(executable, argv);
  _exit(127);
}

struct ForkRequest {
  const char* executable;
  char* const* argv;
  pid_t parent;
  const int* keep;
  std::size_t keep_count;
};

struct ForkAnswer {
  pid_t pid = -1;
  int error = 0;
};

ForkAnswer fork_child(const ForkRequest& request) {
  const pid_t pid = fork();
  if (pid == 0) exec_child(request.executable, request.argv, request.parent, request.keep, request.keep_count);
  return {pid, pid < 0 ? errno : 0};
}

// The thread that forks every child. The kernel sends a child its death signal when the
// thread that forked it ends, not when the process does; a child started from a helper thread
// that is later joined would die with that thread. This thread lives as long as the process,
// so only the end of the process ends the children.
//
// Its state is never freed (the thread may still wait on it while the process's static
// objects are destroyed); a process that was forked without exec starts its own.
class ForkingThread {
 public:
  // The forking thread of this process, started on first use; nullptr when no thread can be
  // started. Called with children_mutex held.
  static ForkingThread* of_this_process() {
    static ForkingThread* current = nullptr;
    static pid_t owner = 0;
    if (current == nullptr || owner != getpid()) {
      current = start();
      owner = getpid();
    }
    return current;
  }

  ForkAnswer fork(const ForkRequest& request) {
    std::unique_lock lock(mutex_);
    request_ = &request;
    answered_ = false;
    changed_.notify_all();
    changed_.wait(lock, [&] { return answered_; });
    return answer_;
  }

 private:
  static ForkingThread* start() {
    auto* forking = new ForkingThread();
    // Every signal blocked: they are the other threads' to take. The copy that execs unblocks them.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    try {
      std::thread(&ForkingThread::run, forking).detach();
    } catch (const std::system_error&) {
      forking = nullptr;  // left allocated: nothing else refers to it
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return forking;
  }

  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return request_ != nullptr; });
      answer_ = fork_child(*request_);
      request_ = nullptr;
      answered_ = true;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  const ForkRequest* request_ = nullptr;
  ForkAnswer answer_;
  bool answered_ = false;
};

}  // namespace

ProcessChildInvocation process_child_invocation(int argc, char** argv) {
  ProcessChildInvocation invocation;
  for (int i = 0; i < argc; ++i) {
    const std::string_view argument = argv[i] != nullptr ? argv[i] : "";
    if (i > 0 && starts_with(argument, PROCESS_CHILD_ROLE_ARGUMENT)) {
      invocation.role = std::string(argument.substr(PROCESS_CHILD_ROLE_ARGUMENT.size()));
    } else if (i > 0 && starts_with(argument, PROCESS_CHILD_VALUE_ARGUMENT)) {
      invocation.role_arguments.emplace_back(argument.substr(PROCESS_CHILD_VALUE_ARGUMENT.size()));
    } else if (i > 0 && starts_with(argument, PROCESS_CHILD_STORE_ARGUMENT)) {
      invocation.store_name = std::string(argument.substr(PROCESS_CHILD_STORE_ARGUMENT.size()));
    } else {
      invocation.arguments.emplace_back(argument);
    }
  }
  return invocation;
}

std::optional<pid_t> process_child_launch(const ProcessChildLaunch& launch) {
  std::vector<std::string> strings = launch.arguments.empty() ? process_arguments() : launch.arguments;
  if (strings.empty()) strings.push_back(launch.executable);
  strings.push_back(std::string(PROCESS_CHILD_ROLE_ARGUMENT) + launch.role);
  if (!launch.store_name.empty()) strings.push_back(std::string(PROCESS_CHILD_STORE_ARGUMENT) + launch.store_name);
  for (const auto& value : launch.role_arguments) strings.push_back(std::string(PROCESS_CHILD_VALUE_ARGUMENT) + value);
  std::vector<char*> argv;
  for (auto& text : strings) argv.push_back(text.data());
  argv.push_back(nullptr);

  // Held across the fork, so a concurrent stop cannot miss a child that is being started.
  std::lock_guard lock(children_mutex);
  children.reserve(children.size() + 1);
  const ForkRequest request{launch.executable.c_str(), argv.data(), getpid(), launch.inherited_fds.data(),
                            launch.inherited_fds.size()};
  ForkingThread* forking = ForkingThread::of_this_process();
  // Without a forking thread the child is tied to the calling thread, which is still better
  // than no child at all.
  const ForkAnswer answer = forking != nullptr ? forking->fork(request) : fork_child(request);
  const pid_t pid = answer.pid;
  if (pid < 0) {
    Logger::instance().print_error(
        fmt::format("process child {} cannot be started: {}", launch.role, std::strerror(answer.error)));
    return std::nullopt;
  }
  children.push_back({pid, launch.role});
  return pid;
}

std::vector<pid_t> process_children() {
  std::lock_guard lock(children_mutex);
  std::vector<pid_t> pids;
  for (const auto& child : children) pids.push_back(child.pid);
  return pids;
}

namespace {
std::vector<ProcessChildEnd> reap_ended_locked() {
  std::vector<ProcessChildEnd> ended;
  std::erase_if(children, [&](const Child& child) {
    int status = 0;
    const pid_t result = waitpid(child.pid, &status, WNOHANG);
    if (result == child.pid) {
      ended.push_back({child.pid, child.role, status});
      return true;
    }
    // Another reaper (or a pid that is no child of ours) leaves nothing to wait for.
    return result < 0 && errno == ECHILD;
  });
  return ended;
}
bool is_child_locked(pid_t pid) {
  return std::any_of(children.begin(), children.end(), [&](const Child& child) { return child.pid == pid; });
}

void forget_locked(pid_t pid) {
  std::erase_if(children, [&](const Child& child) { return child.pid == pid; });
}
}  // namespace

void process_children_reap() {
  std::lock_guard lock(children_mutex);
  reap_ended_locked();
}

std::vector<ProcessChildEnd> process_children_reap_ended() {
  std::lock_guard lock(children_mutex);
  return reap_ended_locked();
}

std::string process_child_status_text(int status) {
  if (WIFEXITED(status)) return fmt::format("exit status {}", WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const char* name = strsignal(WTERMSIG(status));
    return fmt::format("killed by signal {} ({}){}", WTERMSIG(status), name != nullptr ? name : "unknown",
                       WCOREDUMP(status) ? ", core dumped" : "");
  }
  return fmt::format("wait status {}", status);
}

void process_child_stop(pid_t pid, std::chrono::milliseconds grace) {
  std::unique_lock lock(children_mutex);
  if (!is_child_locked(pid)) return;
  kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + grace;
  int status = 0;
  pid_t result = 0;
  while ((result = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    lock.lock();
  }
  if (result == 0) {
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  forget_locked(pid);
}

std::optional<int> process_child_poll(pid_t pid) {
  std::lock_guard lock(children_mutex);
  if (!is_child_locked(pid)) return std::nullopt;
  int status = 0;
  const pid_t result = waitpid(pid, &status, WNOHANG);
  if (result == 0) return std::nullopt;
  forget_locked(pid);
  return result == pid ? status : 0;
}

void process_children_stop(std::chrono::milliseconds grace) {
  std::lock_guard lock(children_mutex);
  for (const auto& child : children) kill(child.pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + grace;
  for (reap_ended_locked(); !children.empty() && std::chrono::steady_clock::now() < deadline; reap_ended_locked()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (const auto& child : children) {
    kill(child.pid, SIGKILL);
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  children.clear();
}

void process_child_install_signals() {
  noted_parent.store(getppid());
  CallbackSystemExit::instance();  // its eventfd exists before a signal can need it
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, nullptr);
  struct sigaction terminate {};
  terminate.sa_handler = on_terminate;
  sigemptyset(&terminate.sa_mask);
  terminate.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &terminate, nullptr);
}

bool process_child_parent_gone() {
  const pid_t parent = noted_parent.load();
  return parent != 0 && getppid() != parent;
}

}  // namespace tarvic_core
