// The HFI-A9 IMU in the window "zizevazed imu": /dev/ttyUSB1 at 921600 baud, the latest
// measurement text in the window's text area.
#include <iostream>

#include "tarvic_core/demo/zq_demo_imu_window.hpp"

int main(int argc, char** argv) {
  tarvic_core::demo::ImuWindowWorld world{.out = std::cout, .err = std::cerr};
  return tarvic_core::demo::run_hfi_a9_ui(argc, argv, world);
}
