#pragma once
// The platform operations of the smart encoder, the IO board, the Ethernet sensor boards and
// the USB IMU readers, over the family drivers of zq_hardware_family_drivers.hpp. The
// driver selection builds one of these for each family whose driver module is in the
// catalog; a family without one keeps the platform's own answers.
#include <memory>

#include "tarvic_core/hardware/zq_hardware_connect.hpp"
#include "tarvic_core/hardware/zq_hardware_family_drivers.hpp"
#include "tarvic_core/hardware/zq_hardware_x64.hpp"

namespace tarvic_core {

// zq_mvj_init logs "ZQ MVJ init: <ip>..." before the driver's init; the angle and radian
// reads take one reading each. A reading without a reply answers FAIL, the no-reply mark 1
// and no values.
class ZqMvjAdapter : public ZqMvjOperations {
 public:
  explicit ZqMvjAdapter(std::shared_ptr<ZqMvjDriver> driver);
  FunctionResult zq_mvj_init(const HardwareIpArgs& args) override;
  FunctionResult zq_mvj_comm(const HardwareCommArgs& args) override;
  FunctionResult zq_mvj_check(const HardwareIpArgs& args) override;
  ZqMvjMeasuredAnswer zq_mvj_get_measured(const HardwareIpArgs& args) override;
  ZqMvjValueAnswer zq_mvj_get_angle(const HardwareIpArgs& args) override;
  ZqMvjValueAnswer zq_mvj_get_radian(const HardwareIpArgs& args) override;

 private:
  std::shared_ptr<ZqMvjDriver> driver_;
};

// The board's status and LED strip through the driver (FAIL and TIMEOUT passed on, any other
// answer without values FAIL); init, get_xxx and set_xxx stay the platform's own.
class IoBoardAdapter : public IoBoardConnected {
 public:
  explicit IoBoardAdapter(std::shared_ptr<IoBoardTypeADriver> driver);
  IoBoardInfoAnswer ethernet_ioboard_zq_ioboard_typea_get_info(const HardwareIpArgs& args) override;
  IoBoardLedAnswer ethernet_ioboard_zq_ioboard_typea_set_led(const HardwareIpArgs& args) override;

 private:
  std::shared_ptr<IoBoardTypeADriver> driver_;
};

// The WSU key state and ASU value through the driver: its FAIL passed on, a null reading as
// four zeros. The IMU and BISU readers stay the platform's placeholders.
class EthernetSensorAdapter : public EthernetSensorConnected {
 public:
  explicit EthernetSensorAdapter(std::shared_ptr<SensorEthernetDriver> driver);
  EthernetSensorAnswer ethernet_wsu_get_key_state(const HardwareIpArgs& args) override;
  EthernetSensorAnswer ethernet_asu_get_adc_value(const HardwareIpArgs& args) override;

 private:
  std::shared_ptr<SensorEthernetDriver> driver_;
};

// The x64 platform's HiPNUC and Taobotics operations over the readers (either may be
// missing: its operations then stay the x64 platform's own). init logs "USB_IMU init:
// <path>..." first; check answers SUCCESS without the reader; the Taobotics quaternion stays
// zeros.
class UsbImuAdapter : public UsbImuX64 {
 public:
  UsbImuAdapter(std::shared_ptr<HipnucImuDriver> hipnuc, std::shared_ptr<TaoboticsImuDriver> taobotics);

// The operations of one vendor's reader, the same for both vendors.
#define TARVIC_USB_IMU_READER_OPERATIONS(vendor)                                                    \
  FunctionResult usb_imu_##vendor##_init(const HardwareUsbArgs& args) override;                     \
  FunctionResult usb_imu_##vendor##_comm(const UsbImuCommArgs& args) override;                      \
  FunctionResult usb_imu_##vendor##_upload(const HardwareUsbArgs& args) override;                   \
  UsbImuVectorAnswer usb_imu_##vendor##_get_angle(const HardwareUsbArgs& args) override;            \
  UsbImuVectorAnswer usb_imu_##vendor##_get_acceleration(const HardwareUsbArgs& args) override;     \
  UsbImuVectorAnswer usb_imu_##vendor##_get_angular_velocity(const HardwareUsbArgs& args) override;
  TARVIC_USB_IMU_READER_OPERATIONS(hipnuc)
  TARVIC_USB_IMU_READER_OPERATIONS(taobotics)
#undef TARVIC_USB_IMU_READER_OPERATIONS
  UsbImuQuatAnswer usb_imu_hipnuc_get_quat(const HardwareUsbArgs& args) override;

 private:
  std::shared_ptr<HipnucImuDriver> hipnuc_;
  std::shared_ptr<TaoboticsImuDriver> taobotics_;
};

}  // namespace tarvic_core
