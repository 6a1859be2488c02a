#pragma once
// Answers of the platform operations that can carry readings.
//
// Every answer starts with `result`. `has_values` tells whether the answer carries
// readings at all: the device-free platform, an operation that a platform does not offer
// and a driver that got no usable reply answer with a bare result code (`has_values`
// false, every reading empty). A caller that takes readings first tests `has_values`; a
// bare code is a read that brought nothing, so the caller keeps its measured values.
// A reading that is carried but came without a value is an empty std::optional.
//
// Group answers hold one entry per address, in the order of `ips`.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "tarvic_core/hardware/zq_hardware_predefine.hpp"

namespace tarvic_core {

// --- smart actuators and the older actuator line --------------------------------------

// *_get_pvc, *_get_pvc_fast: position, velocity, current and the time-out mark
// (non-zero when the actuator did not answer).
struct ActuatorPvcAnswer {
  FunctionResult result = FunctionResult::SUCCESS;
  bool has_values = false;
  std::optional<double> position{};
  std::optional<double> velocity{};
  std::optional<double> current{};
  std::optional<int> timeout{};
};

// *_get_pvct, *_get_pvct_fast: as above with the torque.
struct ActuatorPvctAnswer {
  FunctionResult result = FunctionResult::SUCCESS;
  bool has_values = false;
  std::optional<double> position{};
  std::optional<double> velocity{};
  std::optional<double> current{};
  std::optional<double> torque{};
  std::optional<int> timeout{};
};

// *_get_pvc_group, *_get_pvc_fast_group.
struct ActuatorPvcGroupAnswer {
  FunctionResult result = FunctionResult::SUCCESS;
  bool has_values = false;
  std::vector<std::optional<double>> positions{};
  std::vector<std::optional<double>> velocities{};
  std::vector<std::optional<double>> currents{};
  std::vector<std::optional<int>> timeouts{};
};

// *_get_pvct_group, *_get_pvct_fast_group.
struct ActuatorPvctGroupAnswer {
  FunctionResult result = FunctionResult::SUCCESS;
  bool has_values = false;
  std::vector<std::optional<double>> positions{};
  std::vector<std::optional<double>> velocities{};
  std::vector<std::optional<double>> currents{};
  std::vector<std::optional<double>> torques{};
  std::vector<std::optional<int>> timeouts{};
};

// The older line's group set-points answer the measured lists of the reply.
struct ActuatorPvcListsAnswer {
  FunctionResult result = FunctionResult::SUCCESS;
  bool has_values = false;
  std::vector<std::optional<double>> positions{};
  std::vector<std::optional<double>> velocities{};
  std::vector<std::optional<double>> currents{};
};

// zq_mvk_set_control_mode_group: each actuator's own result, in the order of `ips` (SUCCESS
// where it took its mode of operation, empty where it gave no answer); `result` is SUCCESS
// only when every one did. A bare result tells nothing per actuator.
struct ActuatorGroupResultsAnswer {
  FunctionResult result = FunctionResult::SUCCESS;
  bool has_values = false;
  std::vector<std::optional<FunctionResult>> results{};
};

// zq_mvk_get_error, zq_mvk_get_error_fast: the result and the actuator's error code.
struct ActuatorErrorAnswer {
  FunctionResult result = FunctionResult::SUCCESS;
  bool has_values = false;
  std::optional<long long> error_code{};
};

// zq_mvk_get_error_group, zq_mvk_get_error_fast_group: one error code per address.
struct ActuatorErrorGroupAnswer {
  FunctionResult result = FunctionResult::SUCCESS;
  bool has_values = false;
  std::vector<std::optional<long long>> error_codes{};
};

// zq_mvk_get_absolute_position, yb_zelk_get_absolute_position.
struct ActuatorPositionAnswer {
  FunctionResult result = FunctionResult::SUCCESS;
  bool has_values = false;
  std::optional<double> position{};
};

// yb_zelk_get_error, yb_zelk_get_error_fast: the drive's address and its axis, motor and
// encoder error values.
struct YbZelkErrorAnswer {
  FunctionResult result = FunctionResult::SUCCESS;
  bool has_values = false;
  std::string address{};
  std::optional<long long> axis_error{};
  std::optional<long long> motor_error{};
  std::optional<long long> encoder_error{};
};

// yb_zelk_get_error_group, yb_zelk_get_error_fast_group: the three error lists.
struct YbZelkErrorGroupAnswer {
  FunctionResult result = FunctionResult::SUCCESS;
  bool has_values = false;
  std::vector<std::optional<long long>> axis_errors{};
  std::vector<std::optional<long long>> motor_errors{};
  std::vector<std::optional<long long>> encoder_errors{};
};

// yb_zelk_v1_get_error: the drive's address and its error value, the (axis, motor,
// encoder) triple.
struct YbZelkErrorValueAnswer {
  FunctionResult result = FunctionResult::SUCCESS;
  bool has_values = false;
  std::string address{};
  std::array<std::optional<long long>, 3> error_value{};
};

// yb_zelk_*get_encoder_is_ready_group: one encoder-ready flag (1 ready, 0 not) per address;
// an empty entry where a drive gave none.
struct YbZelkEncoderReadyGroupAnswer {
  FunctionResult result = FunctionResult::SUCCESS;
  bool has_values = false;
  std::vector<std::optional<int>> encoder_is_ready_flags{};
};

// yb_abs_encoder_get_value: the older line's absolute encoder, its single-turn angle in
// degrees. No platform offers it yet: every platform answers "not offered".
struct YbAbsEncoderValueAnswer {
  FunctionResult result = FunctionResult::SUCCESS;
  bool has_values = false;
  std::optional<double> single_cycle_angle{};
};

// --- smart encoder ---------------------------------------------------------------------

// zq_mvj_get_measured: the angle in degrees, in radians, and the no-reply mark.
struct ZqMvjMeasuredAnswer {
  FunctionResult result = FunctionResult::SUCCESS;
  bool has_values = false;
  std::optional<double> angle{};
  std::optional<double> radian{};
  std::optional<int> timeout{};
};

// zq_mvj_get_angle, zq_mvj_get_radian.
struct ZqMvjValueAnswer {
  FunctionResult result = FunctionResult::SUCCESS;
  bool has_values = false;
  std::optional<double> value{};
};

// --- Ethernet sensor boards ------------------------------------------------------------

// ethernet_wsu_get_key_state (the key states), ethernet_asu_get_adc_value (the ADC values).
struct EthernetSensorAnswer {
  FunctionResult result = FunctionResult::SUCCESS;
  bool has_values = false;
  std::vector<double> values{};
};

// --- IO board type A -------------------------------------------------------------------

// ethernet_ioboard_zq_ioboard_typea_get_info: the board's seven values in reply order.
struct IoBoardInfoAnswer {
  FunctionResult result = FunctionResult::SUCCESS;
  bool has_values = false;
  std::string address{};
  bool system_state = true;
  bool emergency_state = false;
  double voltage_value = 37.0;
  double voltage_value_percent = 0.0;
  int robot_charging_level = 3;
  int robot_charging_state = 1;
};

// ethernet_ioboard_zq_ioboard_typea_set_led: the replying board and its LED strip state.
struct IoBoardLedAnswer {
  FunctionResult result = FunctionResult::SUCCESS;
  bool has_values = false;
  std::string address{};
  int led_strip_state = 0;
};

// --- USB IMUs --------------------------------------------------------------------------

// Readers of USB IMUs always carry their readings (zeros when there are none); the
// caller owns the copy it gets.
struct UsbImuQuatAnswer {
  FunctionResult result = FunctionResult::SUCCESS;
  std::array<double, 4> values{};  // x, y, z, w
};

struct UsbImuVectorAnswer {
  FunctionResult result = FunctionResult::SUCCESS;
  std::array<double, 3> values{};  // roll, pitch, yaw in degrees, or x, y, z
};

}  // namespace tarvic_core
