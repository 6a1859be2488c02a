// The parent's supervision of its children: a lost child is logged with its status and
// started again, at most once per interval; a child that ended its work cleanly is left be.
#include "tarvic_core/process/zq_process_supervisor.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <regex>
#include <thread>

#include "support/captured_log.hpp"
#include "tarvic_core/process/zq_process_child.hpp"

namespace tarvic_core {
namespace {

using namespace std::chrono_literals;

// Starts `sh -c SCRIPT` as a child of `role` (the internal arguments become $0 and $1).
std::optional<pid_t> launch_shell(const std::string& role, const std::string& script) {
  ProcessChildLaunch launch;
  launch.role = role;
  launch.executable = "/bin/sh";
  launch.arguments = {"sh", "-c", script};
  return process_child_launch(launch);
}

class SupervisorTest : public ::testing::Test {
 protected:
  ~SupervisorTest() override { process_children_stop(200ms); }

  // Calls check() until `done` holds (bounded).
  template <class Done>
  bool check_until(ProcessSupervisor& supervisor, Done done) {
    for (auto deadline = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < deadline;) {
      supervisor.check();
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  ProcessSupervisor::Clock::time_point now{};
  CapturedLog log;
};

TEST_F(SupervisorTest, LostChildrenAreLoggedWithTheirStatusAndStartedAgain) {
  struct Case {
    const char* name;
    std::string script;
    bool restart_after_clean_exit;
    int signal;  // sent to the first child, 0 for none
    std::string logged;  // a pattern of the ERROR line's status part; empty: no line and no new start
  };
  const Case cases[] = {
      {"killed", "exec sleep 30", true, SIGKILL, "killed by signal 9 \\(Killed\\)"},
      {"crashed", "kill -SEGV $$", true, 0, "killed by signal 11 \\(Segmentation fault\\)(, core dumped)?"},
      {"failed", "exit 3", false, 0, "exit status 3"},
      {"ended cleanly, kept running", "exit 0", true, 0, "exit status 0"},
      {"ended its work", "exit 0", false, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    int starts = 0;
    std::optional<pid_t> first;
    // Later starts run a child that stays, so one loss is one new start.
    auto start = [&] {
      const auto pid = launch_shell("lost", starts++ == 0 ? c.script : "exec sleep 30");
      if (!first) first = pid;
      return pid ? FunctionResult::SUCCESS : FunctionResult::FAIL;
    };
    ProcessSupervisor supervisor({{.role = "lost", .start = start, .restart_after_clean_exit = c.restart_after_clean_exit}},
                                 1s, [&] { return now; });
    ASSERT_EQ(start(), FunctionResult::SUCCESS);
    if (c.signal != 0) kill(*first, c.signal);
    now += 1s;
    if (c.logged.empty()) {
      ASSERT_TRUE(check_until(supervisor, [&] { return process_children().empty(); }));
      EXPECT_TRUE(log.messages().empty());
      EXPECT_EQ(starts, 1);
      continue;
    }
    ASSERT_TRUE(check_until(supervisor, [&] { return starts == 2; }));
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].severity, "ERROR");
    EXPECT_TRUE(std::regex_match(log.entries()[0].message,
                                 std::regex("process child lost \\(pid " + std::to_string(*first) + "\\) ended: (" +
                                            c.logged + "); a new one is started")))
        << log.entries()[0].message;
    EXPECT_EQ(process_children().size(), 1u);
    process_children_stop(200ms);
  }
}

TEST_F(SupervisorTest, ARoleStartsAtMostOncePerIntervalAndAFailedStartIsRetried) {
  int starts = 0;
  bool refuse = true;
  auto start = [&] {
    ++starts;
    if (refuse) return FunctionResult::FAIL;
    return launch_shell("lost", "exec sleep 30") ? FunctionResult::SUCCESS : FunctionResult::FAIL;
  };
  ProcessSupervisor supervisor({{.role = "lost", .start = start, .restart_after_clean_exit = true}}, 1s,
                               [&] { return now; });
  ASSERT_TRUE(launch_shell("lost", "exit 1"));
  ASSERT_TRUE(check_until(supervisor, [&] { return !supervisor.pending().empty(); }));
  // Lost within a second of its start: the new start waits for the interval.
  EXPECT_EQ(starts, 0);
  now += 999ms;
  supervisor.check();
  EXPECT_EQ(starts, 0);
  now += 1ms;
  supervisor.check();
  EXPECT_EQ(starts, 1);  // refused (a store that cannot be had, say) ...
  supervisor.check();
  EXPECT_EQ(starts, 1);  // ... and not tried again within the interval
  refuse = false;
  now += 1s;
  supervisor.check();
  EXPECT_EQ(starts, 2);
  EXPECT_TRUE(supervisor.pending().empty());
  EXPECT_EQ(process_children().size(), 1u);
}

TEST(ProcessChildStatus, WaitStatusesAreNamed) {
  EXPECT_EQ(process_child_status_text(0), "exit status 0");
  EXPECT_EQ(process_child_status_text(255 << 8), "exit status 255");
  EXPECT_EQ(process_child_status_text(SIGKILL), "killed by signal 9 (Killed)");
  EXPECT_EQ(process_child_status_text(SIGTERM), "killed by signal 15 (Terminated)");
}

}  // namespace
}  // namespace tarvic_core
