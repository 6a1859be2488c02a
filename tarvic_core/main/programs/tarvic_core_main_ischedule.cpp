// The timer main program: the control step on a fixed-interval scheduler in the main thread,
// beside the TCP hex channel.
#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/hardware/zq_hardware_reader_child.hpp"
#include "tarvic_core/main/zq_main_timer_program.hpp"

int main(int argc, char** argv) {
  // An IMU reader child of this program runs its reader and nothing else.
  if (auto status = tarvic_core::hardware_reader_child_main(argc, argv)) return *status;
  tarvic_core::set_process_arguments(argc, argv);
  return tarvic_core::run_timer_main_program();
}
