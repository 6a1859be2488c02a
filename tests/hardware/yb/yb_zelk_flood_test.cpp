// The older line's protocols against a stranger's flood and a silent drive: each call returns
// within its time-out plus kMargin, and the log holds a few lines of each kind and drive, then
// how many were left out. No line shows a pass phrase, however a drive spells it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/captured_log.hpp"
#include "support/fake_zelk_drive.hpp"
#include "support/pass_phrase_spellings.hpp"
#include "support/stranger_flood.hpp"
#include "tarvic_core/hardware/yb/yb_zelk_v1.hpp"
#include "tarvic_core/hardware/yb/yb_zelk_v2.hpp"

namespace tarvic_core::testing_support {
namespace {

using namespace std::chrono_literals;
namespace v1 = tarvic_core::yb_zelk_v1;
namespace v2 = tarvic_core::yb_zelk_v2;

// What a call may take beyond its time-outs on a loaded machine; a call that lets the flood
// hold it takes as long as the flood lasts (seconds).
constexpr auto kMargin = 100ms;
constexpr auto kTimeout = 200ms;  // the line's channel time-out

class SilentDrive : public ::testing::Test {
 protected:
  SilentDrive() {
    drive_.set_silent(true);
    v1::module_state().set_zelk_debug(false);
    v2::module_state().set_zelk_debug(false);
  }
  ~SilentDrive() override {
    v1::module_state().set_zelk_debug(false);
    v2::module_state().set_zelk_debug(false);
  }
  FakeZelkDrive drive_;
  CapturedLog log_;
};

TEST_F(SilentDrive, EveryCallKeepsItsDeadlineUnderAFloodAndTheLogStaysBounded) {
  const std::string ip = drive_.ip();
  const std::vector<std::string> group{ip};
  // The channel's socket has its port once it has sent: the warm-up call gives it.
  const auto warm = [&](const std::function<void()>& call) {
    return [&, call] {
      drive_.device().clear_requests();
      call();
      return asker_of(drive_.device());
    };
  };
  const auto v1_single = [&] { EXPECT_EQ(v1::get_pvc(ip).result, yb::FunctionResult::TIMEOUT); };
  const auto v2_single = [&] { EXPECT_EQ(v2::get_pvc(ip).kind, v2::Result::Kind::RESULT); };
  const auto v1_group = [&] { EXPECT_FALSE(v1::get_pvc_group(group).positions.at(0)); };
  const auto v2_group = [&] { EXPECT_FALSE(v2::get_pvc_group({.server_ips = group}).positions.at(0)); };
  const std::string stranger = R"({"status": "OK", "position": 9.0})";
  // One silent drive: one time-out per call, single or group.
  const std::vector<FloodRow> rows = {
      {"v1 single", warm(v1_single), stranger, v1_single, 6, kTimeout + kMargin,
       {{"ZELKV1 Didn't receive anymore data! [Timeout]", "ZELKV1 Didn't receive anymore data! [Timeout]"}}},
      {"v2 single", warm(v2_single), stranger, v2_single, 6, kTimeout + kMargin,
       {{ip + " : Didn't receive anymore data! [Timeout]", " : Didn't receive anymore data! [Timeout]"}}},
      {"v1 group", warm(v1_group), stranger, v1_group, 3, kTimeout + kMargin,
       {{"zelk_v1.get_pvc_group() except 1", "zelk_v1.get_pvc_group() except 1"},
        {"zelk_v1.get_pvc_group() Didn't receive enough data! [Timeout]",
         "zelk_v1.get_pvc_group() Didn't receive enough data! [Timeout]", false}}},
      {"v2 group", warm(v2_group), stranger, v2_group, 3, kTimeout + kMargin,
       {{"ZELKV2 get_pvc_group() except", "ZELKV2 get_pvc_group() except"},
        {"ZELKV2 get_pvc_group() Didn't receive enough data! [Timeout]",
         "ZELKV2 get_pvc_group() Didn't receive enough data! [Timeout]", false}}},
  };
  run_flood_rows(rows, [&] { return log_.messages(); }, [&] { log_.clear(); });
}

// However a drive spells the pass phrase in its replies, whole or cut, and with every trace
// on, no line of either protocol shows it.
TEST(YbZelkPassPhrase, NoLogLineOfEitherProtocolShowsIt) {
  FakeZelkDrive drive;
  const std::string ip = drive.ip();
  const std::vector<std::string> group{ip};
  v1::module_state().set_zelk_debug(true);
  v2::module_state().set_zelk_debug(true);
  CapturedLog log;
  for (const auto& spelling : pass_phrase_spellings()) {
    SCOPED_TRACE(spelling.name);
    log.clear();
    for (bool cut : {false, true}) {
      const std::string reply = reply_with(spelling, "OK", cut);
      std::vector<std::vector<DeviceAction>> replies(4, std::vector<DeviceAction>{{.bytes = reply}});
      drive.device().script(FakeZelkDrive::kCtrlPort, std::move(replies));
      v1::get_pvc(ip);
      v2::get_pvc(ip);
      v1::get_pvc_group(group);
      v2::get_pvc_group({.server_ips = group});
    }
    EXPECT_GT(log.messages().size(), 8u);
    EXPECT_EQ(lines_showing_secret(log.messages()), std::vector<std::string>{});
  }
  v1::module_state().set_zelk_debug(false);
  v2::module_state().set_zelk_debug(false);
}

}  // namespace
}  // namespace tarvic_core::testing_support
