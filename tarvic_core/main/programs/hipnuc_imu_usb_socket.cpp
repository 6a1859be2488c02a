// Self-test of the HiPNUC driver hipnuc_imu_usb_socket: starts the IMU on /dev/ttyUSB0 at 100 readings
// per second and derives its projected gravity every 0.01 s until stopped.
#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/hardware/hipnuc/hipnuc_imu_usb_socket.hpp"
#include "tarvic_core/hardware/zq_hardware_reader_child.hpp"

int main(int argc, char** argv) {
  if (auto status = tarvic_core::hardware_reader_child_main(argc, argv)) return *status;
  tarvic_core::set_process_arguments(argc, argv);
  return tarvic_core::hipnuc_imu_usb_socket::self_test_main();
}
