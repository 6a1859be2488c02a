#pragma once
// The smart encoder operations of a platform. A smart encoder driver implements
// ZqMvjOperations and is handed to the connected platforms by the driver selection.
#include <string_view>

#include "tarvic_core/hardware/zq_hardware_operation.hpp"

// (result, operation, argument struct)
#define TARVIC_HARDWARE_ZQ_MVJ_OPERATIONS(X)                 \
  X(FunctionResult, zq_mvj_init, HardwareIpArgs)             \
  X(FunctionResult, zq_mvj_comm, HardwareCommArgs)           \
  X(FunctionResult, zq_mvj_check, HardwareIpArgs)            \
  X(ZqMvjMeasuredAnswer, zq_mvj_get_measured, HardwareIpArgs) \
  X(ZqMvjValueAnswer, zq_mvj_get_angle, HardwareIpArgs)      \
  X(ZqMvjValueAnswer, zq_mvj_get_radian, HardwareIpArgs)

namespace tarvic_core {

class ZqMvjOperations {
 public:
  virtual ~ZqMvjOperations() = default;
  TARVIC_HARDWARE_ZQ_MVJ_OPERATIONS(TARVIC_HARDWARE_DECLARE_OPERATION)
};

class ZqMvjNotOffered : public ZqMvjOperations {
 public:
  explicit ZqMvjNotOffered(std::string_view platform_name) : platform_name_(platform_name) {}
  TARVIC_HARDWARE_ZQ_MVJ_OPERATIONS(TARVIC_HARDWARE_NOT_OFFERED_OPERATION)

 private:
  std::string_view platform_name_;
};

}  // namespace tarvic_core
