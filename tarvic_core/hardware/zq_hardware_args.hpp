#pragma once
// Argument structs of the platform operations. Each operation takes one of these, called
// with designated initialisers, e.g. `zq_mvk_set_position_control({.ip = ip, .command_position = p})`.
// The member names are the operation's parameter names; the defaults live here.
//
// The structs hold views: they live for one call and copy nothing, so the control loop
// pays no allocation per device request. An implementation that keeps an argument past
// the call copies it.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarvic_core {

// --- addresses --------------------------------------------------------------------------

// One Ethernet device, by its IPv4 address text.
struct HardwareIpArgs {
  std::string_view ip{};
};

// Many Ethernet devices; every value list given with `ips` is parallel to it.
struct HardwareIpsArgs {
  std::span<const std::string> ips{};
};

// Many older-line drives with one communication switch each (yb_zelk_*comm_group).
struct HardwareCommGroupArgs {
  std::span<const std::string> ips{};
  std::span<const bool> enables{};
};

// One USB serial device, by its device path.
struct HardwareUsbArgs {
  std::string_view usb{};
};

// --- lifecycle ----------------------------------------------------------------------------

// zq_mvj_comm, zq_mvk_comm, yb_zelk_comm.
struct HardwareCommArgs {
  std::string_view ip{};
  bool enable = true;
};

// zq_mvk_subscribe, yb_zelk_subscribe.
struct HardwareSubscribeArgs {
  std::string_view ip{};
  bool enable = false;
};

// usb_imu_hipnuc_comm, usb_imu_taobotics_comm.
struct UsbImuCommArgs {
  std::string_view usb{};
  bool enable = true;
  int frequency = 100;
};

// gpio_write_led: no platform looks at the values.
struct GpioWriteLedArgs {
  int led = 0;
  int status = 0;
};

// --- actuator configuration and gains (a missing value is left out of the request) -------

struct ZqMvkSetConfigArgs {
  std::string_view ip{};
  std::optional<double> actuator_type{};
  std::optional<double> actuator_comm_hardware_type{};
  std::optional<double> actuator_direction{};
  std::optional<double> actuator_reduction_ratio{};
  std::optional<double> motor_type{};
  std::optional<double> motor_hardware_type{};
  std::optional<double> motor_vbus{};
  std::optional<double> motor_direction{};
  std::optional<double> motor_max_speed{};
  std::optional<double> motor_max_acceleration{};
  std::optional<double> motor_max_current{};
};

// *_set_control_pid and *_set_control_pid_fast.
struct ActuatorPidGainArgs {
  std::string_view ip{};
  std::optional<double> position_control_kp{};
  std::optional<double> velocity_control_kp{};
  std::optional<double> velocity_control_ki{};
};

// *_set_control_pd and *_set_control_pd_fast.
struct ActuatorPdGainArgs {
  std::string_view ip{};
  std::optional<double> pd_control_kp{};
  std::optional<double> pd_control_kd{};
};

// zq_mvk_set_control_param.
struct ActuatorControlParamArgs {
  std::string_view ip{};
  std::optional<double> motor_max_speed{};
  std::optional<double> motor_max_acceleration{};
  std::optional<double> motor_max_current{};
};

// yb_zelk_set_motor_config: the drive's motor current setting.
struct YbZelkMotorConfigArgs {
  std::string_view ip{};
  std::optional<double> current_value{};
};

// yb_zelk_set_servo_zero: the count the present position is to take (0: zero here).
struct YbZelkServoZeroArgs {
  std::string_view ip{};
  long long motor_linear_count = 0;
};

// --- single set-points (same members for the fast forms) ---------------------------------

struct ActuatorControlModeArgs {
  std::string_view ip{};
  int control_mode = 0;
};

struct ActuatorPositionControlArgs {
  std::string_view ip{};
  double command_position = 0.0;
  double velocity_ff = 0.0;
  double current_ff = 0.0;
};

struct ActuatorVelocityControlArgs {
  std::string_view ip{};
  double command_velocity = 0.0;
  double current_ff = 0.0;
};

struct ActuatorTorqueControlArgs {
  std::string_view ip{};
  double command_torque = 0.0;
};

struct ActuatorCurrentControlArgs {
  std::string_view ip{};
  double command_current = 0.0;
};

struct ActuatorPdControlArgs {
  std::string_view ip{};
  double command_position = 0.0;
};

// yb_zelk_set_trapezoidal_control: a profiled move to `command_position`.
struct YbZelkTrapezoidalArgs {
  std::string_view ip{};
  double command_position = 0.0;
  bool reply_enable = false;
};

// --- group set-points: value lists parallel to `ips` ---------------------------------------

struct ActuatorControlModeGroupArgs {
  std::span<const std::string> ips{};
  std::span<const int> control_modes{};
};

// Also the PD position set-point groups, which take `command_positions` too.
struct ActuatorPositionControlGroupArgs {
  std::span<const std::string> ips{};
  std::span<const double> command_positions{};
};

struct ActuatorVelocityControlGroupArgs {
  std::span<const std::string> ips{};
  std::span<const double> command_velocities{};
};

// zq_mvk_set_velocity_control_fast_group names its list `command_velocitys`: the smart
// actuator group driver passes it under that name.
struct ActuatorVelocityControlFastGroupArgs {
  std::span<const std::string> ips{};
  std::span<const double> command_velocitys{};
};

struct ActuatorTorqueControlGroupArgs {
  std::span<const std::string> ips{};
  std::span<const double> command_torques{};
};

struct ActuatorCurrentControlGroupArgs {
  std::span<const std::string> ips{};
  std::span<const double> command_currents{};
};

}  // namespace tarvic_core
