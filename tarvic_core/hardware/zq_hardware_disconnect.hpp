#pragma once
// HardwareDisconnect: the device-free platform. Every operation answers at once, with no
// traffic and no state: the smart actuator operations, the Ethernet board readers and the
// IO board with a bare result, the smart encoder and USB IMU readers with zeros. Only the
// two vendor USB IMU inits log ("USB_IMU init: <path>..."). The older actuator line and the
// x64-only USB IMU checks are not offered.
#include "tarvic_core/hardware/zq_hardware_base.hpp"

namespace tarvic_core {

class HardwareDisconnect : public HardwareBase {
 public:
  HardwareDisconnect();
  std::string_view platform_name() const override { return "HardwareDisconnect"; }
};

// The device-free families, also usable on their own (e.g. by a recording platform).
class ZqMvkBareSuccess : public ZqMvkOperations {
 public:
  TARVIC_HARDWARE_ZQ_MVK_OPERATIONS(TARVIC_HARDWARE_BARE_SUCCESS_OPERATION)
};

// Every smart actuator operation answers SUCCESS alone, except the group error read: FAIL.
class ZqMvkDeviceFree : public ZqMvkBareSuccess {
 public:
  ActuatorErrorGroupAnswer zq_mvk_get_error_group(const HardwareIpsArgs& args) override;
};

class ZqMvjBareSuccess : public ZqMvjOperations {
 public:
  TARVIC_HARDWARE_ZQ_MVJ_OPERATIONS(TARVIC_HARDWARE_BARE_SUCCESS_OPERATION)
};

// The encoder readers answer zeros: the measured pair (0, 0), the angle 0, the radian 0.
class ZqMvjDeviceFree : public ZqMvjBareSuccess {
 public:
  ZqMvjMeasuredAnswer zq_mvj_get_measured(const HardwareIpArgs& args) override;
  ZqMvjValueAnswer zq_mvj_get_angle(const HardwareIpArgs& args) override;
  ZqMvjValueAnswer zq_mvj_get_radian(const HardwareIpArgs& args) override;
};

class EthernetSensorDeviceFree : public EthernetSensorOperations {
 public:
  TARVIC_HARDWARE_ETHERNET_SENSOR_OPERATIONS(TARVIC_HARDWARE_BARE_SUCCESS_OPERATION)
};

class IoBoardDeviceFree : public IoBoardOperations {
 public:
  TARVIC_HARDWARE_IOBOARD_OPERATIONS(TARVIC_HARDWARE_BARE_SUCCESS_OPERATION)
};

}  // namespace tarvic_core
