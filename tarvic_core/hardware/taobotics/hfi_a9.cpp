// The HFI-A9 IMU on the console: /dev/ttyUSB1 at 921600 baud, one measurement text per pair of
// a motion frame and an angle frame.
#include <iostream>

#include "tarvic_core/demo/zq_demo_imu.hpp"

int main() {
  tarvic_core::demo::ImuConsoleWorld world{.out = std::cout};
  return tarvic_core::demo::run_hfi_a9(world);
}
