// Stand-alone check of the Taobotics driver taobotics_imu_usb_ischedule: starts the IMU on
// /dev/ttyUSB0 at 100 passes per second and prints the device table every second until stopped.
#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/hardware/taobotics/taobotics_imu_usb_ischedule.hpp"
#include "tarvic_core/hardware/zq_hardware_reader_child.hpp"

int main(int argc, char** argv) {
  if (auto status = tarvic_core::hardware_reader_child_main(argc, argv)) return *status;
  tarvic_core::set_process_arguments(argc, argv);
  return tarvic_core::taobotics_imu_usb_ischedule::self_test_main();
}
