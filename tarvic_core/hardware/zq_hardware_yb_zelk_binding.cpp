/*
 * Builds the two driver tables that the older-line adapter forwards to. yb_zelk_v1_driver and
 * yb_zelk_v2_driver each return a fresh YbZelkDriver whose slots are capture-free lambdas, each
 * calling the generation's function of the same purpose. The helpers in the anonymous namespace
 * turn each generation's answers into the shared shapes: JSON values become optional numbers or
 * integers, per-drive outcomes become timeout marks 0 or 1, and v2's Result kinds become SUCCESS
 * or FAIL. The v1 table never assigns the fast or pt slots; only the v2 table fills them.
 */
#include "tarvic_core/hardware/zq_hardware_yb_zelk_binding.hpp"

#include <cmath>
#include <limits>
#include <variant>

#include <fmt/format.h>

#include "tarvic_core/hardware/yb/yb_zelk_v1.hpp"
#include "tarvic_core/hardware/yb/yb_zelk_v2.hpp"
#include "tarvic_core/hardware/zq_hardware_logger.hpp"
#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core {

namespace {

constexpr FunctionResult kSuccess = FunctionResult::SUCCESS;
constexpr FunctionResult kFail = FunctionResult::FAIL;

// A missing value or a non-number (a string, a boolean) gives an empty reading without any log
// line, so one bad field never fails the whole answer.
std::optional<double> number(const yb::ZelkValue& value) {
  if (!value || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

// A drive's integer (an error value); a real is taken by its whole part. A value that no
// integer holds (1e30, an integer past the signed range) is a failed reading, told in one line.
std::optional<long long> integer(const yb::ZelkValue& value, std::string_view ip) {
  if (!value || !value->is_number()) return std::nullopt;
  // Signed integers are taken as they are; an unsigned value comes here only when it fits, so 2^63
  // itself reaches the warning below.
  if (value->is_number_integer() && !value->is_number_unsigned()) return value->get<long long>();
  if (value->is_number_unsigned()) {
    if (value->get<unsigned long long>() <= static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
      return value->get<long long>();
    }
  } else {
    // [-2^63, 2^63): both bounds are exact doubles, and NaN fails both tests.
    constexpr double kLow = -9223372036854775808.0, kHigh = 9223372036854775808.0;
    const double real = value->get<double>();
    // The cast truncates toward zero: 3.9 reads as 3 and -2.5 reads as -2.
    if (real >= kLow && real < kHigh) return static_cast<long long>(real);
  }
  // Only out-of-range numbers are logged; null and non-number values returned empty above without
  // a warning.
  hardware_logger().print_warning(
      fmt::format("{} reported {}, outside the integer range: no reading", ip, py_repr(*value)));
  return std::nullopt;
}

std::vector<std::optional<double>> numbers(const std::vector<yb::ZelkValue>& values) {
  std::vector<std::optional<double>> out;
  out.reserve(values.size());
  for (const auto& value : values) out.push_back(number(value));
  return out;
}

std::vector<std::optional<long long>> integers(const std::vector<yb::ZelkValue>& values, YbZelkDriver::Ips ips) {
  std::vector<std::optional<long long>> out;
  out.reserve(values.size());
  // The address serves only the warning text. When there are more values than addresses, the extra
  // entries are reported with an empty address instead of indexing past the address list.
  for (std::size_t i = 0; i < values.size(); ++i) out.push_back(integer(values[i], i < ips.size() ? ips[i] : ""));
  return out;
}

// Widens the caller's doubles into the Json lists that the group requests take.
std::vector<Json> json_list(std::span<const double> values) { return {values.begin(), values.end()}; }

// Both generations' group reads carry the same lists, one outcome per drive.
template <class Lists>
YbZelkPvcLists pvc_lists(const Lists& lists) {
  // The group result stays SUCCESS whatever the drives did; per-drive trouble shows only in the
  // timeout marks and the empty values.
  YbZelkPvcLists out{.result = kSuccess,
                     .positions = numbers(lists.positions),
                     .velocities = numbers(lists.velocitys),
                     .currents = numbers(lists.currents),
                     .timeouts = {}};
  out.timeouts.reserve(lists.outcomes.size());
  // One mark per reported outcome: SUCCESS gives 0, and any other outcome gives 1. For example,
  // outcomes {SUCCESS, FAIL} give timeouts {0, 1}.
  for (FunctionResult outcome : lists.outcomes) out.timeouts.push_back(outcome == kSuccess ? 0 : 1);
  return out;
}

// --- protocol v1 ---------------------------------------------------------------------------------------

// Protocol v1 answers a set-point sent without a reply with nothing at all; the one failure
// it can tell before sending, an address it cannot send to, is checked here first.
YbZelkPvc v1_refused(std::string_view ip, std::string_view operation) {
  // Returns FAIL with empty values, the same shape as a read that got no answer.
  hardware_logger().print_warning(fmt::format("{} ZELKV1 {}() is no IPv4 address: nothing was sent", ip, operation));
  return {.result = kFail};
}

// --- protocol v2 ---------------------------------------------------------------------------------------

FunctionResult v2_result(const yb_zelk_v2::Result& result) {
  // A reply that carried values counts as taken. A bare result counts only when it says SUCCESS,
  // and every other kind (empty, not sent) is FAIL.
  if (result.kind == yb_zelk_v2::Result::Kind::VALUES) return kSuccess;
  if (result.kind == yb_zelk_v2::Result::Kind::RESULT && result.result == kSuccess) return kSuccess;
  return kFail;
}

YbZelkPvc v2_pvc(const yb_zelk_v2::Result& result) {
  // A bare result carries no readings, so a SUCCESS result becomes FAIL here; a failing code is
  // passed through unchanged.
  if (result.kind == yb_zelk_v2::Result::Kind::RESULT) return {.result = result.result == kSuccess ? kFail : result.result};
  // Position, velocity and current are read by place, so a reply with fewer than three values,
  // such as [p, v], is FAIL.
  if (result.kind != yb_zelk_v2::Result::Kind::VALUES || result.values.size() < 3) return {.result = kFail};
  // Each field can still come back empty if its value is not a number, while the result stays
  // SUCCESS.
  return {kSuccess, number(result.values[0]), number(result.values[1]), number(result.values[2])};
}

YbZelkPvcLists v2_fast_lists(const yb_zelk_v2::FastLists& lists) {
  return {.result = kSuccess,
          .positions = numbers(lists.positions),
          .velocities = numbers(lists.velocitys),
          .currents = numbers(lists.currents),
          .timeouts = lists.timeouts};
}

// A byte frame handed over counts, answered or not; a refusal before or during the send fails.
FunctionResult v2_sent(const yb_zelk_v2::Result& result) {
  // Only NOT_SENT fails. An empty or failing reply after the send still counts as SUCCESS, because
  // no reply was awaited.
  return result.kind == yb_zelk_v2::Result::Kind::NOT_SENT ? kFail : kSuccess;
}

// A group frame was sent to every drive when every list has one entry per drive.
YbZelkPvcLists v2_group_sent(const yb_zelk_v2::FastLists& lists, std::size_t n) {
  YbZelkPvcLists out = v2_fast_lists(lists);
  // Only the positions list is measured. For example, with four addresses and three positions the
  // answer is FAIL, but the three readings are still returned.
  if (lists.positions.size() != n) out.result = kFail;
  return out;
}

// An encoder-ready answer is true or false; anything else (a fault marker, no reply) is none.
std::optional<int> ready_flag(const yb::ZelkValue& value) {
  if (!value || !value->is_boolean()) return std::nullopt;
  // true maps to 1 and false to 0.
  return value->get<bool>() ? 1 : 0;
}

}  // namespace

std::shared_ptr<YbZelkDriver> yb_zelk_v1_driver() {
  namespace v1 = yb_zelk_v1;
  auto driver = std::make_shared<YbZelkDriver>();
  // The name is stored in the table, and the adapter uses it in its log lines.
  driver->name = "tarvic_core.hardware.yb.yb_zelk_v1";
  driver->init = [](std::string_view ip) { return v1::init(ip); };
  driver->comm = [](std::string_view ip, bool enable) { return v1::comm({.server_ip = ip, .enable = enable}); };
  driver->check = [](std::string_view ip) { return v1::check(ip); };
  driver->subscribe = [](std::string_view ip) { return v1::subscribe({.server_ip = ip}); };
  driver->get_pvc = [](std::string_view ip) {
    const v1::PvcResult read = v1::get_pvc(ip);
    // A failed read keeps v1's own failure code and leaves every value empty.
    if (read.result != kSuccess) return YbZelkPvc{.result = read.result};
    return YbZelkPvc{kSuccess, number(read.position), number(read.velocity), number(read.current)};
  };
  // The reboot, clear-error and mode requests of protocol v1 report nothing back: sent is
  // all that is known.
  driver->reboot = [](std::string_view ip) {
    // Whatever v1::reboot returns is ignored; the answer is always SUCCESS.
    v1::reboot(ip);
    return kSuccess;
  };
  driver->enable = [](std::string_view ip) { return v1::enable(ip) ? kSuccess : kFail; };
  driver->disable = [](std::string_view ip) { return v1::disable(ip) ? kSuccess : kFail; };
  driver->clear_error = [](std::string_view ip) {
    v1::clear_error(ip);
    return kSuccess;
  };
  driver->set_control_mode = [](std::string_view ip, int mode) {
    v1::set_control_mode({.control_mode = mode, .server_ip = ip});
    return kSuccess;
  };
  driver->get_error = [](std::string_view ip) {
    const auto errors = v1::get_error(ip);
    // With no error answer, the default YbZelkErrors is returned unchanged.
    if (!errors) return YbZelkErrors{};
    return YbZelkErrors{kSuccess, integer(errors->axis, ip), integer(errors->motor, ip), integer(errors->encoder, ip)};
  };
  // The set-points ask for no reply: a control period never waits on the drive, and whether
  // the drive follows shows in the next reading.
  driver->set_position = [](std::string_view ip, double position, double velocity_ff, double current_ff) {
    // Here v1 itself returns a FunctionResult, so no address check is needed first, unlike the
    // velocity and current set-points below.
    const FunctionResult sent = v1::set_position(
        {.position = position, .velocity_ff = velocity_ff, .current_ff = current_ff, .reply_enable = false, .server_ip = ip});
    return YbZelkPvc{.result = sent};
  };
  driver->set_velocity = [](std::string_view ip, double velocity, double current_ff) {
    // The address is checked before sending, because the v1 call below gives back nothing that
    // could report a refusal.
    if (!yb::zelk_valid_ipv4(ip)) return v1_refused(ip, "set_velocity");
    v1::set_velocity({.velocity = velocity, .current_ff = current_ff, .reply_enable = false, .server_ip = ip});
    return YbZelkPvc{.result = kSuccess};
  };
  driver->set_current = [](std::string_view ip, double current) {
    if (!yb::zelk_valid_ipv4(ip)) return v1_refused(ip, "set_current");
    v1::set_current({.current = current, .reply_enable = false, .server_ip = ip});
    return YbZelkPvc{.result = kSuccess};
  };
  driver->set_linear_count = [](std::string_view ip, long long count) {
    return v1::set_linear_count({.set_linear_count = count, .server_ip = ip}) ? kSuccess : kFail;
  };
  // Protocol v1's profiled move reports nothing back: sent is all that is known.
  driver->trapezoidal = [](std::string_view ip, double position, bool reply_enable) {
    // reply_enable is forwarded as is, but whatever v1 replies is dropped; the answer is always
    // SUCCESS with empty values.
    v1::trapezoidal_move({.position = position, .reply_enable = reply_enable, .server_ip = ip});
    return YbZelkPvc{.result = kSuccess};
  };
  driver->encoder_is_ready_group = [](YbZelkDriver::Ips ips) {
    const std::vector<bool> ready = v1::encoder_is_ready_group(ips);
    // Each bool becomes an engaged 0 or 1, so a v1 group read never yields an empty flag.
    return std::vector<std::optional<int>>(ready.begin(), ready.end());
  };
  driver->set_linear_count_group = [](YbZelkDriver::Ips ips, long long count) {
    // The one count is repeated once per address. The vector outlives the call, so the span handed
    // over stays valid while v1 reads it.
    const std::vector<Json> counts(ips.size(), Json(count));
    return v1::set_linear_count_group({.server_ips = ips, .set_linear_counts = std::span<const Json>(counts)});
  };
  driver->enable_group = [](YbZelkDriver::Ips ips) { return v1::enable_group(ips); };
  driver->disable_group = [](YbZelkDriver::Ips ips) { return v1::disable_group(ips); };
  driver->clear_error_group = [](YbZelkDriver::Ips ips) { return v1::clear_error_group(ips); };
  driver->set_control_mode_group = [](YbZelkDriver::Ips ips, std::span<const int> modes) {
    const std::vector<Json> control_modes(modes.begin(), modes.end());
    // v1's answer is ignored; the group answers SUCCESS once the request is made.
    v1::set_control_mode_group({.control_modes = control_modes, .server_ips = ips});
    return kSuccess;
  };
  driver->get_pvc_group = [](YbZelkDriver::Ips ips) { return pvc_lists(v1::get_pvc_group(ips)); };
  driver->get_error_group = [](YbZelkDriver::Ips ips) {
    const v1::ErrorLists lists = v1::get_error_group(ips);
    // The group result is always SUCCESS; an unreadable entry is empty in its own list.
    return YbZelkErrorLists{kSuccess, integers(lists.axis, ips), integers(lists.motors, ips), integers(lists.encoders, ips)};
  };
  driver->set_position_group = [](YbZelkDriver::Ips ips, std::span<const double> positions) {
    const std::vector<Json> values = json_list(positions);
    // The feed-forward lists are sized by the positions, not by the addresses, so a length
    // mismatch is left for v1 to handle.
    const std::vector<Json> velocity_ffs(positions.size(), 0.0), current_ffs(positions.size(), 0.0);
    return pvc_lists(v1::set_position_group(
        {.server_ips = ips, .positions = values, .velocity_ffs = velocity_ffs, .current_ffs = current_ffs}));
  };
  driver->set_velocity_group = [](YbZelkDriver::Ips ips, std::span<const double> velocities) {
    const std::vector<Json> values = json_list(velocities);
    // Zero current feed-forwards, one per velocity.
    const std::vector<Json> current_ffs(velocities.size(), 0.0);
    return pvc_lists(v1::set_velocity_group({.server_ips = ips, .velocitys = values, .current_ffs = current_ffs}));
  };
  driver->set_current_group = [](YbZelkDriver::Ips ips, std::span<const double> currents) {
    const std::vector<Json> values = json_list(currents);
    return pvc_lists(v1::set_current_group({.server_ips = ips, .currents = values}));
  };
  return driver;
}

std::shared_ptr<YbZelkDriver> yb_zelk_v2_driver() {
  namespace v2 = yb_zelk_v2;
  auto driver = std::make_shared<YbZelkDriver>();
  driver->name = "tarvic_core.hardware.yb.yb_zelk_v2";
  driver->init = [](std::string_view ip) { return v2::init(ip); };
  driver->comm = [](std::string_view ip, bool enable) { return v2::comm({.server_ip = ip, .enable = enable}); };
  driver->check = [](std::string_view ip) { return v2::check(ip); };
  // Unlike v1, v2 subscribes by the bare address.
  driver->subscribe = [](std::string_view ip) { return v2::subscribe(ip); };
  driver->get_pvc = [](std::string_view ip) { return v2_pvc(v2::get_pvc(ip)); };
  driver->reboot = [](std::string_view ip) { return v2_result(v2::reboot(ip)); };
  driver->enable = [](std::string_view ip) { return v2_result(v2::enable(ip)); };
  driver->disable = [](std::string_view ip) { return v2_result(v2::disable(ip)); };
  driver->clear_error = [](std::string_view ip) { return v2_result(v2::clear_error(ip)); };
  driver->set_control_mode = [](std::string_view ip, int mode) {
    return v2_result(v2::control_mode({.control_mode = mode, .server_ip = ip}));
  };
  driver->get_error = [](std::string_view ip) {
    // Protocol v2 reads one error value per motor: the axis error.
    const v2::Result read = v2::get_error(ip);
    if (read.kind != v2::Result::Kind::VALUES || read.values.empty()) return YbZelkErrors{};
    // Only the axis error is filled in; motor and encoder stay as they are in the default
    // YbZelkErrors. Any values after the first are ignored.
    return YbZelkErrors{.result = kSuccess, .axis = integer(read.values[0], ip)};
  };
  // The set-points ask for no reply, as protocol v1's do: sent is all that is known.
  driver->set_position = [](std::string_view ip, double position, double velocity_ff, double current_ff) {
    return YbZelkPvc{.result = v2_sent(v2::set_position(
                         {.position = position, .velocity_ff = velocity_ff, .current_ff = current_ff, .reply_enable = false, .server_ip = ip}))};
  };
  driver->set_velocity = [](std::string_view ip, double velocity, double current_ff) {
    return YbZelkPvc{.result = v2_sent(
                         v2::set_velocity({.velocity = velocity, .current_ff = current_ff, .reply_enable = false, .server_ip = ip}))};
  };
  driver->set_current = [](std::string_view ip, double current) {
    return YbZelkPvc{.result = v2_sent(v2::set_current({.current = current, .reply_enable = false, .server_ip = ip}))};
  };
  driver->set_linear_count = [](std::string_view ip, long long count) {
    return v2_result(v2::set_linear_count({.set_linear_count = count, .server_ip = ip}));
  };
  driver->trapezoidal = [](std::string_view ip, double position, bool reply_enable) {
    const v2::Result answer = v2::set_trapezoidal({.position = position, .reply_enable = reply_enable, .server_ip = ip});
    // A reply with values is read like get_pvc: it needs at least three values, or it is FAIL.
    if (answer.kind == v2::Result::Kind::VALUES) return v2_pvc(answer);
    // Without a reply asked for, a request that went out is all there is to know.
    if (answer.kind == v2::Result::Kind::EMPTY && !reply_enable) return YbZelkPvc{.result = kSuccess};
    // Any other case goes through v2_result. For example, EMPTY with a reply asked for is FAIL,
    // and a bare SUCCESS result is SUCCESS with empty values.
    return YbZelkPvc{.result = v2_result(answer)};
  };
  driver->encoder_is_ready_group = [](YbZelkDriver::Ips ips) {
    const std::vector<yb::ZelkValue> ready = v2::encoder_is_ready_group({.server_ips = ips});
    std::vector<std::optional<int>> flags;
    flags.reserve(ready.size());
    // A v2 fault marker or a missing reply leaves that drive's flag empty instead of 0.
    for (const auto& value : ready) flags.push_back(ready_flag(value));
    return flags;
  };
  driver->set_linear_count_group = [](YbZelkDriver::Ips ips, long long count) {
    const std::vector<Json> counts(ips.size(), Json(count));
    return v2::set_linear_count_group({.server_ips = ips, .set_linear_counts = std::span<const Json>(counts)});
  };
  driver->enable_group = [](YbZelkDriver::Ips ips) { return v2::enable_group({.server_ips = ips}); };
  driver->disable_group = [](YbZelkDriver::Ips ips) { return v2::disable_group({.server_ips = ips}); };
  driver->clear_error_group = [](YbZelkDriver::Ips ips) { return v2::clear_error_group({.server_ips = ips}); };
  // Protocol v2 switches a group's control by its input modes, the codes the groups send.
  driver->set_control_mode_group = [](YbZelkDriver::Ips ips, std::span<const int> modes) {
    const std::vector<Json> input_modes(modes.begin(), modes.end());
    // v2's answer is ignored, as in v1; the group answers SUCCESS.
    v2::input_mode_group({.input_modes = input_modes, .server_ips = ips});
    return kSuccess;
  };
  driver->get_pvc_group = [](YbZelkDriver::Ips ips) { return pvc_lists(v2::get_pvc_group({.server_ips = ips})); };
  driver->get_error_group = [](YbZelkDriver::Ips ips) {
    const v2::ErrorLists lists = v2::get_error_group({.server_ips = ips});
    // Same shape as v1: SUCCESS overall, with one optional integer per returned value.
    return YbZelkErrorLists{kSuccess, integers(lists.axis, ips), integers(lists.motors, ips), integers(lists.encoders, ips)};
  };
  // The fast set-points wait for no feedback: the frame handed over is SUCCESS.
  driver->set_input_position_fast = [](std::string_view ip, double position) {
    // await_reply is false, so only a frame that was not sent gives FAIL.
    return v2_sent(v2::set_input_position_fast({.server_ip = ip, .position = position, .await_reply = false}));
  };
  driver->set_input_velocity_fast = [](std::string_view ip, double velocity) {
    return v2_sent(v2::set_input_velocity_fast({.server_ip = ip, .velocity = velocity, .await_reply = false}));
  };
  driver->set_input_torque_fast = [](std::string_view ip, double torque) {
    return v2_sent(v2::set_input_torque_fast({.server_ip = ip, .torque = torque, .await_reply = false}));
  };
  // Fast read, mapped the same way as get_pvc: fewer than three values or a bare result is FAIL.
  driver->get_pvc_fast = [](std::string_view ip) { return v2_pvc(v2::get_pvc_fast(ip)); };
  driver->set_input_position_pt_group = [](YbZelkDriver::Ips ips, std::span<const double> positions) {
    // One zero vector serves as both the velocity and the torque feed-forward, and it lives until
    // the call returns.
    const std::vector<double> zeros(positions.size(), 0.0);
    return v2_group_sent(
        v2::set_input_position_pt_group({.server_ips = ips, .positions = positions, .velocitys = zeros, .torques = zeros}),
        ips.size());
  };
  driver->set_input_velocity_pt_group = [](YbZelkDriver::Ips ips, std::span<const double> velocities) {
    const std::vector<double> zeros(velocities.size(), 0.0);
    // Zero torque feed-forwards, one per velocity; the result is FAIL unless one entry per address
    // comes back.
    return v2_group_sent(v2::set_input_velocity_pt_group({.server_ips = ips, .velocitys = velocities, .torques = zeros}),
                         ips.size());
  };
  driver->set_input_torque_pt_group = [](YbZelkDriver::Ips ips, std::span<const double> torques) {
    // No feed-forwards are sent here; the same count check as above decides SUCCESS or FAIL.
    return v2_group_sent(v2::set_input_torque_pt_group({.server_ips = ips, .torques = torques}), ips.size());
  };
  // Unlike the pt set-points, this read does no count check, so a short answer still reports
  // SUCCESS with shorter lists.
  driver->get_pvc_pt_group = [](YbZelkDriver::Ips ips) { return v2_fast_lists(v2::get_pvc_pt_group(ips)); };
  return driver;
}

}  // namespace tarvic_core
