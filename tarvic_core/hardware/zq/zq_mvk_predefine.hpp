/*
 * Nothing here is computed at run time: every member is constexpr, the converter ratios included.
 * Several classes repeat a number under two names (REDUCTION_RATIO_DEFAULT and REDUCTION_RATIO_1
 * are both 1, VBUS_DEFAULT and VBUS_48V both 48), so a number does not lead back to one name; only
 * MVKErrorCode carries a name table, in `entries`.
 */
#pragma once
// The fixed vocabulary of the smart actuators: their UDP ports, control words, modes, states,
// error bits and configuration codes. Every class is a group of plain numbers (not an
// enumeration), so members mix freely with the integers and reals that actuators send.
#include <array>
#include <cstdint>
#include <string_view>

#include "tarvic_core/predefine/zq_enum.hpp"
#include "tarvic_core/predefine/zq_function_result.hpp"

namespace tarvic_core::zq_mvk {

using FunctionResult = tarvic_core::FunctionResult;

// Four consecutive ports, 2333 to 2336, one per kind of traffic.
struct MVKPort {
  static constexpr int PORT_CTRL = 2333;  // JSON control requests
  static constexpr int PORT_COMM = 2334;  // JSON communication, configuration and discovery
  static constexpr int PORT_FAST = 2335;  // fast byte commands
  static constexpr int PORT_SUBS = 2336;  // source port of the subscription stream
};

// Flag values 0 and 1, which also compare equal to false and true.
struct MVKFlagState {
  static constexpr int CLEAR = 0;
  static constexpr int SET = 1;
};

struct MVKActuatorType {
  static constexpr int TYPE_DEFAULT = 1;
};

// The values are +1 and -1, so a direction's value can serve directly as a sign factor.
struct MVKActuatorDirection {
  static constexpr int DIRECTION_NORMAL = 1;
  static constexpr int DIRECTION_REVERSE = -1;
};

// Members mix int and double: with an int operand, 100 / REDUCTION_RATIO_7 is integer division and
// gives 14, while 100 / REDUCTION_RATIO_9_75 gives about 10.26.
struct MVKActuatorReductionRatio {
  static constexpr int REDUCTION_RATIO_DEFAULT = 1;
  static constexpr int REDUCTION_RATIO_1 = 1;
  static constexpr int REDUCTION_RATIO_7 = 7;
  static constexpr double REDUCTION_RATIO_9_75 = 9.75;
  static constexpr double REDUCTION_RATIO_13_7 = 13.7;
  static constexpr double REDUCTION_RATIO_28_8 = 28.8;
  static constexpr int REDUCTION_RATIO_30 = 30;
  static constexpr int REDUCTION_RATIO_31 = 31;
  static constexpr int REDUCTION_RATIO_36 = 36;
  static constexpr int REDUCTION_RATIO_50 = 50;
  static constexpr int REDUCTION_RATIO_51 = 51;
  static constexpr int REDUCTION_RATIO_80 = 80;
  static constexpr int REDUCTION_RATIO_81 = 81;
  static constexpr int REDUCTION_RATIO_100 = 100;
  static constexpr int REDUCTION_RATIO_101 = 101;
  static constexpr int REDUCTION_RATIO_120 = 120;
  static constexpr int REDUCTION_RATIO_121 = 121;
};

// 0 marks no communication hardware; 1 and 2 name the two types.
struct MVKActuatorCommHardwareType {
  static constexpr int TYPE_NULL = 0;
  static constexpr int TYPE_V1 = 1;
  static constexpr int TYPE_V2 = 2;
};

// Not in value order, as the actuators' documentation lists them.
struct MVKControlWord {
  // The calibration words take the run 0xA0 to 0xA5 with PREPARE first; MOTION_ABS (0x103F, 4159)
  // is the only word that does not fit in one byte.
  static constexpr int NONE = 0x0;
  static constexpr int CALIBRATE_PREPARE = 0xA0;
  static constexpr int CALIBRATE_ADC = 0xA1;
  static constexpr int CALIBRATE_MOTOR = 0xA2;
  static constexpr int CALIBRATE_ENCODER = 0xA3;
  static constexpr int CALIBRATE_DIRECTION = 0xA4;
  static constexpr int CALIBRATE_OFFSET = 0xA5;
  static constexpr int OPEN_LOOP_CONTORL = 0x4;
  static constexpr int SERVO_OFF = 0x6;
  static constexpr int SERVO_ON = 0xF;
  static constexpr int MOTION_ABS = 0x103F;
  static constexpr int CLEAR_FAULT = 0x86;
};

// Values 2 and 5 are unused, and the members are listed out of value order.
struct MVKModeOfOperation {
  static constexpr int NONE = 0;
  static constexpr int TORQUE_CONTROL = 6;
  static constexpr int CURRENT_CONTROL = 4;
  static constexpr int VELOCITY_CONTROL = 3;
  static constexpr int POSITION_CONTROL = 1;
  static constexpr int PD_CONTROL = 7;
};

// Consecutive states from 0 to 4, so a state can index an array of five.
struct MVKState {
  static constexpr int IDLE = 0;
  static constexpr int INIT = 1;
  static constexpr int NORMAL = 2;
  static constexpr int FAULT = 3;
  static constexpr int ENCODER_CAIL = 4;
};

// Error bits; `entries` walks them in order, ERROR_NONE first.
struct MVKErrorCode {
  // Each error is one bit, 1 << 0 through 1 << 19, so a code can carry several at once: 0x24 is
  // ERROR_OVER_CURRENT (4) together with ERROR_OVER_TEMP_TRIP (32). The highest, 524288, fits
  // easily in the int32 error_code of a record.
  static constexpr int ERROR_NONE = 0;
  static constexpr int ERROR_ADC_CAL_FAULT = 1 << 0;
  static constexpr int ERROR_CAN_COM_TIMEOUT = 1 << 1;
  static constexpr int ERROR_OVER_CURRENT = 1 << 2;
  static constexpr int ERROR_OVER_VBUS = 1 << 3;
  static constexpr int ERROR_UNDER_VBUS = 1 << 4;
  static constexpr int ERROR_OVER_TEMP_TRIP = 1 << 5;
  static constexpr int ERROR_OVER_TEMP_MOSFET = 1 << 6;
  static constexpr int ERROR_OVER_PHASE_A_CURRENT = 1 << 7;
  static constexpr int ERROR_OVER_PHASE_B_CURRENT = 1 << 8;
  static constexpr int ERROR_OVER_PHASE_C_CURRENT = 1 << 9;
  static constexpr int ERROR_OVER_HARD_PHASE_CURRENT = 1 << 10;
  static constexpr int ERROR_OPD_FAULT = 1 << 11;
  static constexpr int ERROR_ENCODER_NOT_CALIBRATED = 1 << 12;
  static constexpr int ERROR_ENCODER_LOSS = 1 << 13;
  static constexpr int ERROR_FLASH_ERROR = 1 << 14;
  static constexpr int ERROR_MOTOR_STALL = 1 << 15;
  static constexpr int ERROR_POSITION_LIMIT_ERROR = 1 << 16;
  static constexpr int ERROR_ENCODER_REVERSAL = 1 << 17;
  static constexpr int ERROR_MOTOR_TYPE_NULL = 1 << 18;
  static constexpr int ERROR_HARDWARE_TYPE_NULL = 1 << 19;

  // 21 pairs: ERROR_NONE, then the twenty bits in rising order, each name written as the member is
  // called. A test of code & value is never nonzero for ERROR_NONE, so that entry matches only a
  // code equal to 0.
  static constexpr std::array<ConstantEntry<int>, 21> entries{{
      {"ERROR_NONE", ERROR_NONE},
      {"ERROR_ADC_CAL_FAULT", ERROR_ADC_CAL_FAULT},
      {"ERROR_CAN_COM_TIMEOUT", ERROR_CAN_COM_TIMEOUT},
      {"ERROR_OVER_CURRENT", ERROR_OVER_CURRENT},
      {"ERROR_OVER_VBUS", ERROR_OVER_VBUS},
      {"ERROR_UNDER_VBUS", ERROR_UNDER_VBUS},
      {"ERROR_OVER_TEMP_TRIP", ERROR_OVER_TEMP_TRIP},
      {"ERROR_OVER_TEMP_MOSFET", ERROR_OVER_TEMP_MOSFET},
      {"ERROR_OVER_PHASE_A_CURRENT", ERROR_OVER_PHASE_A_CURRENT},
      {"ERROR_OVER_PHASE_B_CURRENT", ERROR_OVER_PHASE_B_CURRENT},
      {"ERROR_OVER_PHASE_C_CURRENT", ERROR_OVER_PHASE_C_CURRENT},
      {"ERROR_OVER_HARD_PHASE_CURRENT", ERROR_OVER_HARD_PHASE_CURRENT},
      {"ERROR_OPD_FAULT", ERROR_OPD_FAULT},
      {"ERROR_ENCODER_NOT_CALIBRATED", ERROR_ENCODER_NOT_CALIBRATED},
      {"ERROR_ENCODER_LOSS", ERROR_ENCODER_LOSS},
      {"ERROR_FLASH_ERROR", ERROR_FLASH_ERROR},
      {"ERROR_MOTOR_STALL", ERROR_MOTOR_STALL},
      {"ERROR_POSITION_LIMIT_ERROR", ERROR_POSITION_LIMIT_ERROR},
      {"ERROR_ENCODER_REVERSAL", ERROR_ENCODER_REVERSAL},
      {"ERROR_MOTOR_TYPE_NULL", ERROR_MOTOR_TYPE_NULL},
      {"ERROR_HARDWARE_TYPE_NULL", ERROR_HARDWARE_TYPE_NULL},
  }};
};

// No member has the value 4.
struct MVKInputMode {
  static constexpr int INPUT_MODE_INACTIVE = 0;
  static constexpr int INPUT_MODE_PASSTHROUGH = 1;
  static constexpr int INPUT_MODE_VEL_RAMP = 2;
  static constexpr int INPUT_MODE_POS_FILTER = 3;
  static constexpr int INPUT_MODE_TRAP_TRAJ = 5;
  static constexpr int INPUT_MODE_TORQUE_RAMP = 6;
};

// TYPE_MOTOR_NULL is 0, and the types run on without gaps from 1 to 13.
struct MVKMotorType {
  static constexpr int TYPE_MOTOR_NULL = 0;
  static constexpr int TYPE_QUORLAN = 1;
  static constexpr int MVK_R6101V0 = 2;
  static constexpr int MVK_R6102V0 = 3;
  static constexpr int MVK_R6103V0 = 4;
  static constexpr int MVK_R6104V0 = 5;
  static constexpr int MVK_R6105V0 = 6;
  static constexpr int MVK_R6106V0 = 7;
  static constexpr int MVK_R6107V0 = 8;
  static constexpr int MVK_R6101V1 = 9;
  static constexpr int MVK_R6102V1 = 10;
  static constexpr int MVK_R6103V1 = 11;
  static constexpr int MVK_R6104V1 = 12;
  static constexpr int MVK_R6108V1 = 13;
};

// 0 marks no board; the boards follow as 1 to 5.
struct MVKHardwareType {
  static constexpr int TYPE_HARDWARE_NULL = 0;
  static constexpr int TYPE_ODrive_V36 = 1;  // an ODrive v3.6 motor-controller board
  static constexpr int TYPE_B72V207 = 2;
  static constexpr int TYPE_B54V207 = 3;
  static constexpr int TYPE_B38V207 = 4;
  static constexpr int TYPE_B26V405 = 5;
};

// The phase orders are +1 and -1, the same pair of values as the other direction classes.
struct MVKMotorDirection {
  static constexpr int ABC = 1;
  static constexpr int ACB = -1;
};

struct MVKMotorVBUS {
  static constexpr int VBUS_DEFAULT = 48;
  static constexpr int VBUS_36V = 36;
  static constexpr int VBUS_48V = 48;
};

struct MVKMotorPolePairs {
  static constexpr int POLE_PAIRS_7 = 7;
  static constexpr int POLE_PAIRS_10 = 10;
  static constexpr int POLE_PAIRS_21 = 21;
};

struct MVKMotorMaxSpeed {
  static constexpr int MAX_SPEED_1000 = 1000;
  static constexpr int MAX_SPEED_1600 = 1600;
  static constexpr int MAX_SPEED_2000 = 2000;
  static constexpr int MAX_SPEED_3000 = 3000;
  static constexpr int MAX_SPEED_3400 = 3400;
  static constexpr int MAX_SPEED_4800 = 4800;
  static constexpr int MAX_SPEED_7000 = 7000;
};

struct MVKMotorMaxAcceleration {
  static constexpr int MAX_ACCELERATION_6000 = 6000;
  static constexpr int MAX_ACCELERATION_10000 = 10000;
  static constexpr int MAX_ACCELERATION_30000 = 30000;
  static constexpr int MAX_ACCELERATION_60000 = 60000;
};

// Raw counts of the current-sense converter to amperes. The ratios are divided strictly left
// to right in double precision, so they carry the same last bits as the actuators' tools.
struct MVKMotorVIBCADCRatio {
  static constexpr double _ADC_PRECISION = 4096.0;
  static constexpr double _ADC_SHUNT_RESISTANCE_2mR = 0.002;
  static constexpr double _ADC_SHUNT_RESISTANCE_05mR = 0.0005;
  static constexpr double _ADC_REF_V = 3.3;
  // An int, but each division has a double on its left, so the quotients stay double and nothing
  // is truncated.
  static constexpr int _ADC_AMPLIFIER = 20;
  // With 2 mOhm one count is 3.3 / 4096 / 0.002 / 20, about 0.020142 A, so 1000 counts read about
  // 20.14 A; with 0.5 mOhm the same 1000 counts read about 80.57 A.
  static constexpr double VIBC_ADC_RATIO_2mR = _ADC_REF_V / _ADC_PRECISION / _ADC_SHUNT_RESISTANCE_2mR / _ADC_AMPLIFIER;
  static constexpr double VIBC_ADC_RATIO_05mR =
      _ADC_REF_V / _ADC_PRECISION / _ADC_SHUNT_RESISTANCE_05mR / _ADC_AMPLIFIER;
};

// Raw counts of the bus-voltage converter to volts, through the resistor divider.
struct MVKMotorVBUSADCRatio {
  static constexpr double _ADC_PRECISION = 4096.0;
  static constexpr int _UP_SHUNT_RESISTANCE = 18000;
  static constexpr int _DOWN_SHUNT_RESISTANCE = 1000;
  static constexpr double _ADC_REF_V = 3.3;
  // (18000 + 1000) / 1000 is the divider's gain of 19, applied after the double division so it is
  // not truncated: one count is about 0.015308 V, and 3136 counts read about 48.0 V.
  static constexpr double VBUS_ADC_RATIO =
      _ADC_REF_V / _ADC_PRECISION * (_UP_SHUNT_RESISTANCE + _DOWN_SHUNT_RESISTANCE) / _DOWN_SHUNT_RESISTANCE;
};

struct MVKEncoderDirection {
  static constexpr int DIRECTION_CW = -1;
  static constexpr int DIRECTION_CCW = 1;
};

struct MVKEncoderResolution {
  static constexpr int RESOLUTION_4000 = 4000;
};

}  // namespace tarvic_core::zq_mvk
