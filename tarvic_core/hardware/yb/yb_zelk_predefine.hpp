#pragma once
// The vocabulary that the older actuator line's driver modules share: the package's result
// type and the drives' flag states, axis states, modes of operation and input modes of both
// protocol generations. The classes hold plain integers (not enumerations) because they go
// into requests and compare with numbers from the drives as they are.
#include "tarvic_core/predefine/zq_function_result.hpp"

namespace tarvic_core::yb {

// The package-wide result, so results of this line compare equal to everyone else's.
using FunctionResult = tarvic_core::FunctionResult;

struct ZELKFlagState {
  static constexpr int CLEAR = 0;
  static constexpr int SET = 1;
};

struct ZELKV1AxisState {
  static constexpr int AXIS_STATE_UNDEFINED = 0;
  static constexpr int AXIS_STATE_IDLE = 1;
  static constexpr int AXIS_STATE_STARTUP_SEQUENCE = 2;
  static constexpr int AXIS_STATE_FULL_CALIBRATION_SEQUENCE = 3;
  static constexpr int AXIS_STATE_MOTOR_CALIBRATION = 4;
  static constexpr int AXIS_STATE_SENSORLESS_CONTROL = 5;
  static constexpr int AXIS_STATE_ENCODER_INDEX_SEARCH = 6;
  static constexpr int AXIS_STATE_ENCODER_OFFSET_CALIBRATION = 7;
  static constexpr int AXIS_STATE_ENABLE = 8;
};

struct ZELKV1ModeOfOperation {
  static constexpr int VOLTAGE_CONTROL = 0;
  static constexpr int CURRENT_CONTROL = 1;
  static constexpr int VELOCITY_CONTROL = 2;
  static constexpr int POSITION_CONTROL = 3;
  static constexpr int TRAJECTORY_CONTROL = 4;
};

struct ZELKV1InputMode {
  static constexpr int INPUT_MODE_NONE = 0;
  static constexpr int INPUT_MODE_TORQUE = 1;
  static constexpr int INPUT_MODE_VELOCITY = 2;
  static constexpr int INPUT_MODE_POSITION = 3;
};

// Protocol v2 has no 3, 5 or 6.
struct ZELKV2AxisState {
  static constexpr int AXIS_STATE_UNDEFINED = 0;
  static constexpr int AXIS_STATE_IDLE = 1;
  static constexpr int AXIS_STATE_STARTUP_SEQUENCE = 2;
  static constexpr int AXIS_STATE_MOTOR_CALIBRATION = 4;
  static constexpr int AXIS_STATE_ENCODER_OFFSET_CALIBRATION = 7;
  static constexpr int AXIS_STATE_ENABLE = 8;
};

struct ZELKV2ModeOfOperation {
  static constexpr int VOLTAGE_CONTROL = 0;
  static constexpr int CURRENT_CONTROL = 1;
  static constexpr int VELOCITY_CONTROL = 2;
  static constexpr int POSITION_CONTROL = 3;
  static constexpr int TRAJECTORY_CONTROL = 4;
};

// Protocol v2 has no 4, and its names differ from protocol v1's.
struct ZELKV2InputMode {
  static constexpr int INPUT_MODE_INACTIVE = 0;
  static constexpr int INPUT_MODE_PASSTHROUGH = 1;
  static constexpr int INPUT_MODE_VEL_RAMP = 2;
  static constexpr int INPUT_MODE_POS_FILTER = 3;
  static constexpr int INPUT_MODE_TRAP_TRAJ = 5;
  static constexpr int INPUT_MODE_TORQUE_RAMP = 6;
};

}  // namespace tarvic_core::yb
