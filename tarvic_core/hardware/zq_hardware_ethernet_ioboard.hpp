#pragma once
// The operations of the IO board type A. An IO-board driver implements IoBoardOperations
// and is handed to the connected platforms by the driver selection.
#include <string_view>

#include "tarvic_core/hardware/zq_hardware_operation.hpp"

// (result, operation, argument struct)
#define TARVIC_HARDWARE_IOBOARD_OPERATIONS(X)                                     \
  X(FunctionResult, ethernet_ioboard_zq_ioboard_typea_init, HardwareIpArgs)       \
  X(FunctionResult, ethernet_ioboard_zq_ioboard_typea_set_xxx, HardwareIpArgs)    \
  X(IoBoardLedAnswer, ethernet_ioboard_zq_ioboard_typea_set_led, HardwareIpArgs)  \
  X(FunctionResult, ethernet_ioboard_zq_ioboard_typea_get_xxx, HardwareIpArgs)    \
  X(IoBoardInfoAnswer, ethernet_ioboard_zq_ioboard_typea_get_info, HardwareIpArgs)

namespace tarvic_core {

class IoBoardOperations {
 public:
  virtual ~IoBoardOperations() = default;
  TARVIC_HARDWARE_IOBOARD_OPERATIONS(TARVIC_HARDWARE_DECLARE_OPERATION)
};

class IoBoardNotOffered : public IoBoardOperations {
 public:
  explicit IoBoardNotOffered(std::string_view platform_name) : platform_name_(platform_name) {}
  // The platform named in the not-offered lines; a connected platform names itself when it
  // takes a driver's operations built before it (a name that outlives the platform).
  std::string_view platform_name() const { return platform_name_; }
  void set_platform_name(std::string_view platform_name) { platform_name_ = platform_name; }
  TARVIC_HARDWARE_IOBOARD_OPERATIONS(TARVIC_HARDWARE_NOT_OFFERED_OPERATION)

 private:
  std::string_view platform_name_;
};

}  // namespace tarvic_core
