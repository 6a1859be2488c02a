#pragma once
// The driver modules this system has, per device family, under their module names
// ("tarvic_core.hardware.zq.zq_mvk_v2", ...). The driver selection looks the chosen module
// up here; a module that is not in the catalog yet leaves its family's slot empty, so the
// connected platforms keep their own answers for that family.
//
// A family's driver registers by adding one entry to `hardware_driver_catalog()` in
// zq_hardware_driver_catalog.cpp: the module name and a factory that makes its driver
// (an implementation of the family's interface in zq_hardware_family_drivers.hpp, or the
// slot tables ZqMvkFront / YbZelkDriver). Tests pass a catalog of fakes to the selection.
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tarvic_core {

struct ZqMvkFront;
struct YbZelkDriver;
class ZqMvjDriver;
class IoBoardTypeADriver;
class SensorEthernetDriver;
class HipnucImuDriver;
class TaoboticsImuDriver;

template <class Driver>
using HardwareDriverTable = std::map<std::string, std::function<std::shared_ptr<Driver>()>, std::less<>>;

struct HardwareDriverCatalog {
  HardwareDriverTable<ZqMvjDriver> zq_mvj;
  HardwareDriverTable<ZqMvkFront> zq_mvk;
  HardwareDriverTable<IoBoardTypeADriver> zq_ioboard_typea;
  HardwareDriverTable<SensorEthernetDriver> zq_sensor_ethernet;
  HardwareDriverTable<HipnucImuDriver> hipnuc_imu_usb;
  HardwareDriverTable<TaoboticsImuDriver> taobotics_imu_usb;
  HardwareDriverTable<YbZelkDriver> yb_zelk;
};

// This system's driver modules.
const HardwareDriverCatalog& hardware_driver_catalog();

}  // namespace tarvic_core
