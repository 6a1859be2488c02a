#pragma once
// The driver interfaces of the device families whose drivers live in their own modules: the
// smart encoder (`zq_mvj`), the IO board type A (`zq_ioboard_typea`), the Ethernet sensor
// boards (`zq_sensor_ethernet`) and the HiPNUC and Taobotics USB IMU readers. A driver module
// implements its family's interface and registers a factory in the driver catalog
// (zq_hardware_driver_catalog.hpp); the family's adapter (zq_hardware_device_adapters.hpp)
// turns its answers into the platform's operations.
//
// The operations carry the driver's own names and parameters (`server_ip`, `usb_imu`, ...).
#include <array>
#include <string>
#include <string_view>

#include "tarvic_core/hardware/zq_hardware_answers.hpp"

namespace tarvic_core {

// --- smart encoder ---------------------------------------------------------------------

// One reading: the angle in degrees and radians, each empty when the reply lacked it, and
// `timeout` true when the encoder gave no usable reply (both values empty then).
struct ZqMvjReading {
  std::optional<double> angle{};
  std::optional<double> radian{};
  bool timeout = true;
};

class ZqMvjDriver {
 public:
  virtual ~ZqMvjDriver() = default;
  virtual FunctionResult init(std::string_view server_ip) = 0;
  virtual FunctionResult comm(std::string_view server_ip, bool enable) = 0;
  virtual FunctionResult check(std::string_view server_ip) = 0;
  virtual ZqMvjReading get_measured(std::string_view server_ip) = 0;
};

// --- IO board type A ---------------------------------------------------------------------

struct IoBoardLedStripArgs {
  int on_number = 17;
  std::string_view color_type = "RGB";
  int param_1 = 5;
  int param_2 = 5;
  int param_3 = 5;
};

class IoBoardTypeADriver {
 public:
  virtual ~IoBoardTypeADriver() = default;
  // The board's seven values (`has_values`), or a bare FAIL (another status) or TIMEOUT.
  virtual IoBoardInfoAnswer getInfo(std::string_view server_ip) = 0;
  // The replying board and its LED-strip state (`has_values`), or a bare FAIL or TIMEOUT.
  virtual IoBoardLedAnswer setLEDStrip(std::string_view server_ip, const IoBoardLedStripArgs& args) = 0;
};

// --- Ethernet sensor boards --------------------------------------------------------------

class SensorEthernetDriver {
 public:
  virtual ~SensorEthernetDriver() = default;
  // The reply's value (`has_values`), FAIL without a reply or without the value, or a bare
  // SUCCESS for a board that answered null.
  virtual EthernetSensorAnswer ethernet_wsu_get_key_state(std::string_view ip) = 0;
  virtual EthernetSensorAnswer ethernet_asu_get_adc_value(std::string_view ip) = 0;
};

// --- USB IMU readers ---------------------------------------------------------------------

struct UsbImuReaderCommArgs {
  bool enable = true;
  int frequency = 100;
};

// What both readers offer; the lists are the reader's latest values (zeros before the first
// reading and for a path without a record).
class UsbImuReaderDriver {
 public:
  virtual ~UsbImuReaderDriver() = default;
  virtual FunctionResult init(std::string_view usb_imu) = 0;
  virtual FunctionResult comm(std::string_view usb_imu, const UsbImuReaderCommArgs& args) = 0;
  virtual FunctionResult upload(std::string_view usb_imu) = 0;
  virtual std::array<double, 3> get_angle(std::string_view usb_imu) = 0;
  virtual std::array<double, 3> get_acceleration(std::string_view usb_imu) = 0;
  virtual std::array<double, 3> get_angular_velocity(std::string_view usb_imu) = 0;
};

// The HiPNUC reader also keeps the orientation quaternion [x, y, z, w].
class HipnucImuDriver : public UsbImuReaderDriver {
 public:
  virtual std::array<double, 4> get_quat(std::string_view usb_imu) = 0;
};

class TaoboticsImuDriver : public UsbImuReaderDriver {};

}  // namespace tarvic_core
