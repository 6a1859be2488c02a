#pragma once
// The operations of the older actuator line, in the forms of the smart actuators. An
// older-line driver implements YbZelkOperations and is handed to the connected platforms
// by the driver selection (zq_hardware_import.hpp). The device-free platform offers none.
#include <string_view>

#include "tarvic_core/hardware/zq_hardware_operation.hpp"

// (result, operation, argument struct)
#define TARVIC_HARDWARE_YB_ZELK_OPERATIONS(X)                                                  \
  X(FunctionResult, yb_zelk_init, HardwareIpArgs)                                              \
  X(FunctionResult, yb_zelk_comm, HardwareCommArgs)                                            \
  X(FunctionResult, yb_zelk_check, HardwareIpArgs)                                             \
  X(FunctionResult, yb_zelk_subscribe, HardwareSubscribeArgs)                                  \
  X(ActuatorPvcAnswer, yb_zelk_get_pvc, HardwareIpArgs)                                        \
  X(ActuatorPvctAnswer, yb_zelk_get_pvct, HardwareIpArgs)                                      \
  X(YbZelkErrorAnswer, yb_zelk_get_error, HardwareIpArgs)                                      \
  X(FunctionResult, yb_zelk_set_control_pid, ActuatorPidGainArgs)                              \
  X(FunctionResult, yb_zelk_set_control_pd, ActuatorPdGainArgs)                                \
  X(FunctionResult, yb_zelk_set_control_mode, ActuatorControlModeArgs)                         \
  X(FunctionResult, yb_zelk_set_position_control, ActuatorPositionControlArgs)                 \
  X(FunctionResult, yb_zelk_set_velocity_control, ActuatorVelocityControlArgs)                 \
  X(FunctionResult, yb_zelk_set_torque_control, ActuatorTorqueControlArgs)                     \
  X(FunctionResult, yb_zelk_set_current_control, ActuatorCurrentControlArgs)                   \
  X(FunctionResult, yb_zelk_set_pd_control, ActuatorPdControlArgs)                             \
  X(FunctionResult, yb_zelk_set_servo_on, HardwareIpArgs)                                      \
  X(FunctionResult, yb_zelk_set_servo_off, HardwareIpArgs)                                     \
  X(FunctionResult, yb_zelk_set_servo_reboot, HardwareIpArgs)                                  \
  X(FunctionResult, yb_zelk_set_clear_fault, HardwareIpArgs)                                   \
  X(FunctionResult, yb_zelk_set_servo_on_group, HardwareIpsArgs)                               \
  X(FunctionResult, yb_zelk_set_servo_off_group, HardwareIpsArgs)                              \
  X(FunctionResult, yb_zelk_set_servo_reboot_group, HardwareIpsArgs)                           \
  X(FunctionResult, yb_zelk_set_clear_fault_group, HardwareIpsArgs)                            \
  X(ActuatorPvcGroupAnswer, yb_zelk_get_pvc_group, HardwareIpsArgs)                            \
  X(ActuatorPvctGroupAnswer, yb_zelk_get_pvct_group, HardwareIpsArgs)                          \
  X(YbZelkErrorGroupAnswer, yb_zelk_get_error_group, HardwareIpsArgs)                          \
  X(FunctionResult, yb_zelk_set_control_mode_group, ActuatorControlModeGroupArgs)              \
  X(ActuatorPvcListsAnswer, yb_zelk_set_position_control_group, ActuatorPositionControlGroupArgs) \
  X(ActuatorPvcListsAnswer, yb_zelk_set_velocity_control_group, ActuatorVelocityControlGroupArgs) \
  X(ActuatorPvcListsAnswer, yb_zelk_set_torque_control_group, ActuatorTorqueControlGroupArgs)  \
  X(ActuatorPvcListsAnswer, yb_zelk_set_current_control_group, ActuatorCurrentControlGroupArgs) \
  X(ActuatorPvcListsAnswer, yb_zelk_set_pd_control_group, ActuatorPositionControlGroupArgs)    \
  X(ActuatorPositionAnswer, yb_zelk_get_absolute_position, HardwareIpArgs)                     \
  X(FunctionResult, yb_zelk_set_absolute_zero, HardwareIpArgs)                                 \
  X(FunctionResult, yb_zelk_set_servo_on_fast, HardwareIpArgs)                                 \
  X(FunctionResult, yb_zelk_set_servo_off_fast, HardwareIpArgs)                                \
  X(FunctionResult, yb_zelk_set_clear_fault_fast, HardwareIpArgs)                              \
  X(FunctionResult, yb_zelk_set_control_mode_fast, ActuatorControlModeArgs)                    \
  X(FunctionResult, yb_zelk_set_position_control_fast, ActuatorPositionControlArgs)            \
  X(FunctionResult, yb_zelk_set_velocity_control_fast, ActuatorVelocityControlArgs)            \
  X(FunctionResult, yb_zelk_set_torque_control_fast, ActuatorTorqueControlArgs)                \
  X(FunctionResult, yb_zelk_set_current_control_fast, ActuatorCurrentControlArgs)              \
  X(FunctionResult, yb_zelk_set_pd_control_fast, ActuatorPdControlArgs)                        \
  X(ActuatorPvcAnswer, yb_zelk_get_pvc_fast, HardwareIpArgs)                                   \
  X(ActuatorPvctAnswer, yb_zelk_get_pvct_fast, HardwareIpArgs)                                 \
  X(YbZelkErrorAnswer, yb_zelk_get_error_fast, HardwareIpArgs)                                 \
  X(FunctionResult, yb_zelk_set_control_pid_fast, ActuatorPidGainArgs)                         \
  X(FunctionResult, yb_zelk_set_control_pd_fast, ActuatorPdGainArgs)                           \
  X(FunctionResult, yb_zelk_set_servo_on_fast_group, HardwareIpsArgs)                          \
  X(FunctionResult, yb_zelk_set_servo_off_fast_group, HardwareIpsArgs)                         \
  X(FunctionResult, yb_zelk_set_clear_fault_fast_group, HardwareIpsArgs)                       \
  X(FunctionResult, yb_zelk_set_control_mode_fast_group, ActuatorControlModeGroupArgs)         \
  X(FunctionResult, yb_zelk_set_position_control_fast_group, ActuatorPositionControlGroupArgs) \
  X(FunctionResult, yb_zelk_set_velocity_control_fast_group, ActuatorVelocityControlGroupArgs) \
  X(FunctionResult, yb_zelk_set_torque_control_fast_group, ActuatorTorqueControlGroupArgs)     \
  X(FunctionResult, yb_zelk_set_current_control_fast_group, ActuatorCurrentControlGroupArgs)   \
  X(FunctionResult, yb_zelk_set_pd_control_fast_group, ActuatorPositionControlGroupArgs)       \
  X(ActuatorPvcGroupAnswer, yb_zelk_get_pvc_fast_group, HardwareIpsArgs)                       \
  X(ActuatorPvctGroupAnswer, yb_zelk_get_pvct_fast_group, HardwareIpsArgs)                     \
  X(YbZelkErrorGroupAnswer, yb_zelk_get_error_fast_group, HardwareIpsArgs)                     \
  X(YbAbsEncoderValueAnswer, yb_abs_encoder_get_value, HardwareIpArgs)                         \
  X(FunctionResult, yb_zelk_v1_init_group, HardwareIpsArgs)                                     \
  X(FunctionResult, yb_zelk_v1_comm_group, HardwareCommGroupArgs)                               \
  X(ActuatorPvcGroupAnswer, yb_zelk_v1_get_pvc_group, HardwareIpsArgs)                          \
  X(YbZelkEncoderReadyGroupAnswer, yb_zelk_v1_get_encoder_is_ready_group, HardwareIpsArgs)      \
  X(YbZelkErrorGroupAnswer, yb_zelk_v1_get_error_group, HardwareIpsArgs)                        \
  X(FunctionResult, yb_zelk_v1_set_control_mode_group, ActuatorControlModeGroupArgs)            \
  X(FunctionResult, yb_zelk_v1_set_servo_on_group, HardwareIpsArgs)                             \
  X(FunctionResult, yb_zelk_v1_set_servo_off_group, HardwareIpsArgs)                            \
  X(FunctionResult, yb_zelk_v1_set_servo_reboot_group, HardwareIpsArgs)                         \
  X(FunctionResult, yb_zelk_v1_set_clear_fault_group, HardwareIpsArgs)                          \
  X(FunctionResult, yb_zelk_v1_set_servo_zero_group, HardwareIpsArgs)                           \
  X(ActuatorPvcListsAnswer, yb_zelk_v1_set_position_control_group, ActuatorPositionControlGroupArgs) \
  X(ActuatorPvcListsAnswer, yb_zelk_v1_set_velocity_control_group, ActuatorVelocityControlFastGroupArgs) \
  X(ActuatorPvcListsAnswer, yb_zelk_v1_set_torque_control_group, ActuatorTorqueControlGroupArgs) \
  X(YbZelkErrorValueAnswer, yb_zelk_v1_get_error, HardwareIpArgs)                               \
  X(FunctionResult, yb_zelk_set_servo_zero, YbZelkServoZeroArgs)                                \
  X(FunctionResult, yb_zelk_set_control_param, ActuatorControlParamArgs)                        \
  X(FunctionResult, yb_zelk_set_motor_config, YbZelkMotorConfigArgs)                            \
  X(ActuatorPvcAnswer, yb_zelk_set_trapezoidal_control, YbZelkTrapezoidalArgs)                  \
  X(FunctionResult, yb_zelk_init_group, HardwareIpsArgs)                                        \
  X(FunctionResult, yb_zelk_comm_group, HardwareCommGroupArgs)                                  \
  X(ActuatorPvcGroupAnswer, yb_zelk_get_pvc_pt_group, HardwareIpsArgs)                          \
  X(YbZelkEncoderReadyGroupAnswer, yb_zelk_get_encoder_is_ready_group, HardwareIpsArgs)         \
  X(FunctionResult, yb_zelk_set_servo_zero_group, HardwareIpsArgs)                              \
  X(ActuatorPvcListsAnswer, yb_zelk_set_position_control_pt_group, ActuatorPositionControlGroupArgs) \
  X(ActuatorPvcListsAnswer, yb_zelk_set_velocity_control_pt_group, ActuatorVelocityControlFastGroupArgs) \
  X(ActuatorPvcListsAnswer, yb_zelk_set_torque_control_pt_group, ActuatorTorqueControlGroupArgs)

namespace tarvic_core {

// The interface that each older-line driver implements, with one operation per table row. The
// usb_imu classes override operations declared by the same macro, so these operations are virtual.
// The virtual destructor lets an implementation be destroyed through a pointer to this base.
class YbZelkOperations {
 public:
  virtual ~YbZelkOperations() = default;
  // Expands every row with TARVIC_HARDWARE_DECLARE_OPERATION. The row's result type, name and
  // argument struct fix the signature, and the argument is taken by const reference, as the
  // usb_imu overrides show.
  TARVIC_HARDWARE_YB_ZELK_OPERATIONS(TARVIC_HARDWARE_DECLARE_OPERATION)
};

// The older-line operations of a platform without an older-line driver.
class YbZelkNotOffered : public YbZelkOperations {
 public:
  // The name is held as a string_view, so its characters are not copied and must outlive this
  // object.
  explicit YbZelkNotOffered(std::string_view platform_name) : platform_name_(platform_name) {}
  // Every row is expanded with TARVIC_HARDWARE_NOT_OFFERED_OPERATION, the same macro UsbImuBase
  // uses for the vendor operations it lacks. A platform without an older-line driver therefore
  // answers each call that way instead of reaching a device.
  TARVIC_HARDWARE_YB_ZELK_OPERATIONS(TARVIC_HARDWARE_NOT_OFFERED_OPERATION)

 private:
  // Private and set only by the constructor, so the not-offered expansions above are the only code
  // in the class that can read it.
  std::string_view platform_name_;
};

}  // namespace tarvic_core
