// Children started by re-executing the program: what reaches the child's command line, the
// parent's bounded stop, and the end of a child whose parent is killed. The program is a tiny
// helper that does what the multi-process program does with its children.
#include <signal.h>

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/child_process.hpp"
#include "tarvic_core/process/zq_process_child.hpp"

namespace tarvic_core {
namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::process_alive;

std::string helper_path() { return std::string(TARVIC_TEST_BINARY_DIR) + "/tests/process_child_helper"; }

bool ends_within(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (process_alive(pid)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The helper as parent with one child; the two start-up lines come in either order.
struct Family {
  explicit Family(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), helper_path());
    parent = std::make_unique<ChildProcess>(arguments);
    while (child_pid == 0 || child_line.empty()) {
      const auto line = parent->read_line(5s);
      if (!line) break;
      if (line->starts_with("launched ")) child_pid = std::stoi(line->substr(9));
      if (line->starts_with("child ")) child_line = *line;
    }
  }
  // Reaps nothing itself: the parent's destructor kills it, and the death signal its child.
  ~Family() {
    parent.reset();
    if (child_pid > 0) ends_within(child_pid, 2s);
  }
  std::vector<std::string> lines_until(std::string_view last) {
    std::vector<std::string> lines;
    while (auto line = parent->read_line(3s)) {
      lines.push_back(*line);
      if (line->starts_with(last)) break;
    }
    return lines;
  }

  std::unique_ptr<ChildProcess> parent;
  pid_t child_pid = 0;
  std::string child_line;
};

TEST(ProcessChildInvocation, InternalArgumentsAreTakenOutOfTheCommandLine) {
  struct Case {
    std::vector<std::string> argv;
    std::optional<std::string> role;
    std::string store;
    std::vector<std::string> arguments;
  };
  const std::vector<Case> cases{
      {{"prog", "--config", "a.yaml"}, std::nullopt, "", {"prog", "--config", "a.yaml"}},
      {{"prog", "--config", "a.yaml", "--tarvic-child=comm", "--tarvic-store=/s1"},
       "comm",
       "/s1",
       {"prog", "--config", "a.yaml"}},
      {{"prog", "--tarvic-child=ota"}, "ota", "", {"prog"}},
      // The program name is never taken for an internal argument.
      {{"--tarvic-child=x"}, std::nullopt, "", {"--tarvic-child=x"}},
  };
  for (const auto& c : cases) {
    std::vector<char*> argv;
    for (const auto& a : c.argv) argv.push_back(const_cast<char*>(a.c_str()));
    const auto invocation = process_child_invocation(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(invocation.role, c.role) << c.argv.back();
    EXPECT_EQ(invocation.store_name, c.store) << c.argv.back();
    EXPECT_EQ(invocation.arguments, c.arguments) << c.argv.back();
  }
}

TEST(ProcessChildLaunch, ChildSeesTheParentsArgumentsIgnoresInterruptsAndStopsOnRequest) {
  Family family({"polite", "--config=x.yaml"});
  ASSERT_GT(family.child_pid, 0);
  EXPECT_EQ(family.child_line, "child " + std::to_string(family.child_pid) +
                                   " role=polite store=/helper_store args=" + helper_path() +
                                   "|polite|--config=x.yaml");
  // An interrupt typed at the terminal reaches the whole group; the child lives on.
  kill(family.child_pid, SIGINT);
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(process_alive(family.child_pid));

  kill(family.parent->pid(), SIGUSR1);
  const auto lines = family.lines_until("stopped");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "child stop"), lines.end());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "stopped 0");
  EXPECT_EQ(family.parent->wait(2s), 0);
  EXPECT_FALSE(process_alive(family.child_pid));
}

TEST(ProcessChildLaunch, ChildThatIgnoresTheStopIsKilledAfterTheGrace) {
  Family family({"stubborn"});
  ASSERT_GT(family.child_pid, 0);
  const auto start = std::chrono::steady_clock::now();
  kill(family.parent->pid(), SIGUSR1);
  const auto lines = family.lines_until("stopped");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "stopped 0");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "child stop"), lines.end());
  EXPECT_FALSE(process_alive(family.child_pid));
}

TEST(ProcessChildLaunch, ChildEndsWhenItsParentIsKilled) {
  for (const std::string role : {"polite", "stubborn"}) {
    Family family({role});
    ASSERT_GT(family.child_pid, 0) << role;
    family.parent->stop(SIGKILL);
    EXPECT_TRUE(ends_within(family.child_pid, 2s)) << role;
  }
}

TEST(ProcessChildLaunch, ChildStartedFromAShortLivedThreadEndsOnlyWithTheProcess) {
  Family family({"polite", "--from-thread"});
  ASSERT_GT(family.child_pid, 0);
  // The thread that started it has been joined; the child serves on.
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(process_alive(family.child_pid));
  family.parent->stop(SIGKILL);
  EXPECT_TRUE(ends_within(family.child_pid, 2s));
}

}  // namespace
}  // namespace tarvic_core
