// reboot_system restarts the running program itself, in place, with the same arguments,
// and the restarted program finds the ports of the first one free again.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "tarvic_core/control_system/zq_control_system.hpp"

extern char** environ;

namespace tarvic_core {
namespace {

struct ProgramRun {
  int status = -1;
  std::string output;
};

// Starts `program` with `arguments` (argv[0] included, which need not name the file) and
// collects its standard output.
ProgramRun run_program(const std::string& program, const std::vector<std::string>& arguments) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // A clean environment apart from what the child needs, so no leftover generation mark.
  std::vector<std::string> environment_text = {"PATH=/nonexistent"};
  std::vector<char*> environment;
  for (auto& entry : environment_text) environment.push_back(entry.data());
  environment.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  ProgramRun result;
  if (spawned != 0) {
    ::close(pipe_fds[0]);
    return result;
  }
  std::array<char, 512> buffer{};
  ssize_t count = 0;
  while ((count = ::read(pipe_fds[0], buffer.data(), buffer.size())) > 0) result.output.append(buffer.data(), count);
  ::close(pipe_fds[0]);
  ::waitpid(pid, &result.status, 0);
  return result;
}

TEST(ControlSystemReboot, RestartsTheSameProgramWithTheSameArgumentsOnce) {
  const std::string helper = std::string(TARVIC_TEST_BINARY_DIR) + "/tests/zq_control_system_reboot_helper";
  // argv[0] names nothing on the search path: only the running file itself can be restarted.
  const std::vector<std::string> arguments = {"renamed-helper", "--config", "some config.yaml", "", "last"};
  const ProgramRun result = run_program(helper, arguments);
  ASSERT_TRUE(WIFEXITED(result.status)) << result.output;
  EXPECT_EQ(WEXITSTATUS(result.status), 0) << result.output;
  std::string expected = "ready to restart program......\nport bound\n";
  for (const auto& argument : arguments) expected += argument + "\n";
  EXPECT_EQ(result.output, expected);
}

}  // namespace
}  // namespace tarvic_core
