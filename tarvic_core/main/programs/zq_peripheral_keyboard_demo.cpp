// Prints the keyboard reader's snapshot every 0.01 s until Ctrl-C.
#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/peripheral/zq_peripheral_reader_demo.hpp"

int main(int argc, char** argv) {
  tarvic_core::set_process_arguments(argc, argv);
  return tarvic_core::keyboard_controller_main();
}
