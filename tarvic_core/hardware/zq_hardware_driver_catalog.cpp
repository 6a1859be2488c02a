/*
 * Holds the one process-wide table that maps each family's driver module names to driver
 * factories. A lambda run once fills a function-local static on the first call, and later calls
 * return the same reference. Factories are stored, not called, so no driver is built until the
 * selection invokes an entry. Each zq_mvk entry passes its module name to zq_mvk_front_of
 * alongside the module, so the key and that string must be edited together.
 */
#include "tarvic_core/hardware/zq_hardware_driver_catalog.hpp"

#include "tarvic_core/hardware/zq/zq_mvk_front.hpp"
#include "tarvic_core/hardware/zq_hardware_family_drivers.hpp"
#include "tarvic_core/hardware/zq_hardware_usb_imu_bindings.hpp"
#include "tarvic_core/hardware/zq_hardware_yb_zelk_binding.hpp"
#include "tarvic_core/hardware/zq_hardware_yb_zelk_driver.hpp"
#include "tarvic_core/hardware/zq_hardware_zq_device_bindings.hpp"
#include "tarvic_core/hardware/zq_hardware_zq_mvk_binding.hpp"

namespace tarvic_core {

const HardwareDriverCatalog& hardware_driver_catalog() {
  // One entry per driver module: its full name and the factory of its driver. A family's
  // issue adds its module here; until then the family keeps the platform's own answers.
  static const HardwareDriverCatalog catalog = [] {
    HardwareDriverCatalog modules;
    // Assigning to an existing key replaces the earlier factory, so each module name must stay
    // unique within its family.
    modules.zq_mvk["tarvic_core.hardware.zq.zq_mvk_v1"] = [] {
      return zq_mvk_front_of(zq_mvk::zq_mvk_v1::module(), "tarvic_core.hardware.zq.zq_mvk_v1");
    };
    modules.zq_mvk["tarvic_core.hardware.zq.zq_mvk_v1_9"] = [] {
      return zq_mvk_front_of(zq_mvk::zq_mvk_v1_9::module(), "tarvic_core.hardware.zq.zq_mvk_v1_9");
    };
    modules.zq_mvk["tarvic_core.hardware.zq.zq_mvk_v2"] = [] {
      return zq_mvk_front_of(zq_mvk::zq_mvk_v2::module(), "tarvic_core.hardware.zq.zq_mvk_v2");
    };
    modules.zq_mvk["tarvic_core.hardware.zq.zq_mvk_v2_subscribe"] = [] {
      return zq_mvk_front_of(zq_mvk::zq_mvk_v2_subscribe::module(), "tarvic_core.hardware.zq.zq_mvk_v2_subscribe");
    };
    // The yb_zelk, USB IMU, encoder, IO board and sensor factories just call their driver
    // builders. None of them is given the module name.
    modules.yb_zelk["tarvic_core.hardware.yb.yb_zelk_v1"] = [] { return yb_zelk_v1_driver(); };
    modules.yb_zelk["tarvic_core.hardware.yb.yb_zelk_v2"] = [] { return yb_zelk_v2_driver(); };
    modules.hipnuc_imu_usb["tarvic_core.hardware.hipnuc.hipnuc_imu_usb_ischedule"] = [] {
      return hipnuc_imu_usb_ischedule_driver();
    };
    modules.taobotics_imu_usb["tarvic_core.hardware.taobotics.taobotics_imu_usb_ischedule"] = [] {
      return taobotics_imu_usb_ischedule_driver();
    };
    modules.zq_mvj["tarvic_core.hardware.zq.zq_mvj_v1"] = [] { return zq_mvj_v1_driver(); };
    modules.zq_ioboard_typea["tarvic_core.hardware.zq.zq_ioboard_typea"] = [] { return zq_ioboard_typea_driver(); };
    modules.zq_sensor_ethernet["tarvic_core.hardware.zq.zq_sensor_ethernet"] = [] { return zq_sensor_ethernet_driver(); };
    return modules;
  }();
  // Every caller shares this one table; it is never rebuilt.
  return catalog;
}

}  // namespace tarvic_core
