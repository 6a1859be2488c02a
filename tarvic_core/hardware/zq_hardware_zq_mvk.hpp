/*
 * Every smart actuator operation is listed once, as a row of result type, operation name and
 * argument struct, and that one list is expanded twice: into the abstract interface a driver
 * implements and into the class a platform without a driver uses. Because both classes come from
 * the same rows, adding, renaming or retyping a row changes both at once, and every implementing
 * driver must then supply the changed member. Rows reuse argument structs where the shapes match:
 * both PD group forms take the position group struct, while the fast velocity group has its own
 * struct. Group reboot has no fast form, and only the single-device reads, the gain writes and the
 * group reads come in every variant.
 */
#pragma once
// The smart actuator operations of a platform: single (`ip`), group (`ips` with parallel
// value lists), fast (the byte channel, same arguments as the single form) and fast group.
// A smart actuator driver implements ZqMvkOperations and is handed to the connected
// platforms by the driver selection (zq_hardware_import.hpp).
#include <string_view>

#include "tarvic_core/hardware/zq_hardware_operation.hpp"

// (result, operation, argument struct)
#define TARVIC_HARDWARE_ZQ_MVK_OPERATIONS(X)                                                   \
  X(FunctionResult, zq_mvk_init, HardwareIpArgs)                                               \
  X(FunctionResult, zq_mvk_comm, HardwareCommArgs)                                             \
  X(FunctionResult, zq_mvk_check, HardwareIpArgs)                                              \
  X(FunctionResult, zq_mvk_subscribe, HardwareSubscribeArgs)                                   \
  X(FunctionResult, zq_mvk_set_config, ZqMvkSetConfigArgs)                                     \
  X(ActuatorPvcAnswer, zq_mvk_get_pvc, HardwareIpArgs)                                         \
  X(ActuatorPvctAnswer, zq_mvk_get_pvct, HardwareIpArgs)                                       \
  X(ActuatorErrorAnswer, zq_mvk_get_error, HardwareIpArgs)                                     \
  X(FunctionResult, zq_mvk_set_control_pid, ActuatorPidGainArgs)                               \
  X(FunctionResult, zq_mvk_set_control_pd, ActuatorPdGainArgs)                                 \
  X(FunctionResult, zq_mvk_set_control_param, ActuatorControlParamArgs)                        \
  X(FunctionResult, zq_mvk_set_control_mode, ActuatorControlModeArgs)                          \
  X(FunctionResult, zq_mvk_set_position_control, ActuatorPositionControlArgs)                  \
  X(FunctionResult, zq_mvk_set_velocity_control, ActuatorVelocityControlArgs)                  \
  X(FunctionResult, zq_mvk_set_torque_control, ActuatorTorqueControlArgs)                      \
  X(FunctionResult, zq_mvk_set_current_control, ActuatorCurrentControlArgs)                    \
  X(FunctionResult, zq_mvk_set_pd_control, ActuatorPdControlArgs)                              \
  X(FunctionResult, zq_mvk_set_servo_on, HardwareIpArgs)                                       \
  X(FunctionResult, zq_mvk_set_servo_off, HardwareIpArgs)                                      \
  X(FunctionResult, zq_mvk_set_servo_zero, HardwareIpArgs)                                     \
  X(FunctionResult, zq_mvk_set_servo_reboot, HardwareIpArgs)                                   \
  X(FunctionResult, zq_mvk_set_clear_fault, HardwareIpArgs)                                    \
  X(FunctionResult, zq_mvk_set_servo_on_group, HardwareIpsArgs)                                \
  X(FunctionResult, zq_mvk_set_servo_off_group, HardwareIpsArgs)                               \
  X(FunctionResult, zq_mvk_set_servo_reboot_group, HardwareIpsArgs)                            \
  X(FunctionResult, zq_mvk_set_clear_fault_group, HardwareIpsArgs)                             \
  X(ActuatorPvcGroupAnswer, zq_mvk_get_pvc_group, HardwareIpsArgs)                             \
  X(ActuatorPvctGroupAnswer, zq_mvk_get_pvct_group, HardwareIpsArgs)                           \
  X(ActuatorErrorGroupAnswer, zq_mvk_get_error_group, HardwareIpsArgs)                         \
  X(ActuatorGroupResultsAnswer, zq_mvk_set_control_mode_group, ActuatorControlModeGroupArgs)   \
  X(FunctionResult, zq_mvk_set_position_control_group, ActuatorPositionControlGroupArgs)       \
  X(FunctionResult, zq_mvk_set_velocity_control_group, ActuatorVelocityControlGroupArgs)       \
  X(FunctionResult, zq_mvk_set_torque_control_group, ActuatorTorqueControlGroupArgs)           \
  X(FunctionResult, zq_mvk_set_current_control_group, ActuatorCurrentControlGroupArgs)         \
  X(FunctionResult, zq_mvk_set_pd_control_group, ActuatorPositionControlGroupArgs)             \
  X(ActuatorPositionAnswer, zq_mvk_get_absolute_position, HardwareIpArgs)                      \
  X(FunctionResult, zq_mvk_set_absolute_zero, HardwareIpArgs)                                  \
  X(FunctionResult, zq_mvk_set_servo_on_fast, HardwareIpArgs)                                  \
  X(FunctionResult, zq_mvk_set_servo_off_fast, HardwareIpArgs)                                 \
  X(FunctionResult, zq_mvk_set_clear_fault_fast, HardwareIpArgs)                               \
  X(FunctionResult, zq_mvk_set_control_mode_fast, ActuatorControlModeArgs)                     \
  X(FunctionResult, zq_mvk_set_position_control_fast, ActuatorPositionControlArgs)             \
  X(FunctionResult, zq_mvk_set_velocity_control_fast, ActuatorVelocityControlArgs)             \
  X(FunctionResult, zq_mvk_set_torque_control_fast, ActuatorTorqueControlArgs)                 \
  X(FunctionResult, zq_mvk_set_current_control_fast, ActuatorCurrentControlArgs)               \
  X(FunctionResult, zq_mvk_set_pd_control_fast, ActuatorPdControlArgs)                         \
  X(ActuatorPvcAnswer, zq_mvk_get_pvc_fast, HardwareIpArgs)                                    \
  X(ActuatorPvctAnswer, zq_mvk_get_pvct_fast, HardwareIpArgs)                                  \
  X(ActuatorErrorAnswer, zq_mvk_get_error_fast, HardwareIpArgs)                                \
  X(FunctionResult, zq_mvk_set_control_pid_fast, ActuatorPidGainArgs)                          \
  X(FunctionResult, zq_mvk_set_control_pd_fast, ActuatorPdGainArgs)                            \
  X(FunctionResult, zq_mvk_set_servo_on_fast_group, HardwareIpsArgs)                           \
  X(FunctionResult, zq_mvk_set_servo_off_fast_group, HardwareIpsArgs)                          \
  X(FunctionResult, zq_mvk_set_clear_fault_fast_group, HardwareIpsArgs)                        \
  X(FunctionResult, zq_mvk_set_control_mode_fast_group, ActuatorControlModeGroupArgs)          \
  X(FunctionResult, zq_mvk_set_position_control_fast_group, ActuatorPositionControlGroupArgs)  \
  X(FunctionResult, zq_mvk_set_velocity_control_fast_group, ActuatorVelocityControlFastGroupArgs) \
  X(FunctionResult, zq_mvk_set_torque_control_fast_group, ActuatorTorqueControlGroupArgs)      \
  X(FunctionResult, zq_mvk_set_current_control_fast_group, ActuatorCurrentControlGroupArgs)    \
  X(FunctionResult, zq_mvk_set_pd_control_fast_group, ActuatorPositionControlGroupArgs)        \
  X(ActuatorPvcGroupAnswer, zq_mvk_get_pvc_fast_group, HardwareIpsArgs)                        \
  X(ActuatorPvctGroupAnswer, zq_mvk_get_pvct_fast_group, HardwareIpsArgs)                      \
  X(ActuatorErrorGroupAnswer, zq_mvk_get_error_fast_group, HardwareIpsArgs)

namespace tarvic_core {

// All operations come from the rows of the list. The class adds only a virtual destructor, so a
// driver can be destroyed through a pointer to this base.
class ZqMvkOperations {
 public:
  virtual ~ZqMvkOperations() = default;
  // Each row becomes one member produced by TARVIC_HARDWARE_DECLARE_OPERATION from its result
  // type, name and argument struct, so the member's exact signature is decided by that macro and
  // not here.
  TARVIC_HARDWARE_ZQ_MVK_OPERATIONS(TARVIC_HARDWARE_DECLARE_OPERATION)
};

// The smart actuator operations of a platform that has no smart actuator driver.
class ZqMvkNotOffered : public ZqMvkOperations {
 public:
  // Only a view of the name is kept, so the caller's string must outlive this object or the view
  // dangles.
  explicit ZqMvkNotOffered(std::string_view platform_name) : platform_name_(platform_name) {}
  // Each row expands through TARVIC_HARDWARE_NOT_OFFERED_OPERATION instead of the declaring macro,
  // so this class covers the same operations as its base, row for row.
  TARVIC_HARDWARE_ZQ_MVK_OPERATIONS(TARVIC_HARDWARE_NOT_OFFERED_OPERATION)

 private:
  // The platform name is the object's only state; copies of the object view the same characters.
  std::string_view platform_name_;
};

}  // namespace tarvic_core
