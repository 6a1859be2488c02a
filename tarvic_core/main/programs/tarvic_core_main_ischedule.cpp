// The timer main program: the control step on a fixed-interval scheduler in the main thread,
// beside the TCP hex channel.
#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/main/zq_main_timer_program.hpp"

int main(int argc, char** argv) {
  tarvic_core::set_process_arguments(argc, argv);
  return tarvic_core::run_timer_main_program();
}
