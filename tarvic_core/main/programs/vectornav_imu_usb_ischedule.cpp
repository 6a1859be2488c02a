// Self-test of the VectorNav reader vectornav_imu_usb_ischedule: starts the IMU on /dev/ttyUSB0
// at 500 readings per second and derives its projected gravity every 0.01 s until stopped.
#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/hardware/vectornav/vectornav_imu_usb_ischedule.hpp"
#include "tarvic_core/hardware/zq_hardware_reader_child.hpp"

int main(int argc, char** argv) {
  if (auto status = tarvic_core::hardware_reader_child_main(argc, argv)) return *status;
  tarvic_core::set_process_arguments(argc, argv);
  return tarvic_core::vectornav_imu_usb_ischedule::self_test_main();
}
