// The multi-process main program (see tarvic_core/main/zq_main_multiprocess_program.hpp).
#include "tarvic_core/hardware/zq_hardware_reader_child.hpp"
#include "tarvic_core/main/zq_main_multiprocess_program.hpp"

int main(int argc, char** argv) {
  // An IMU reader child of this program runs its reader and nothing else.
  if (auto status = tarvic_core::hardware_reader_child_main(argc, argv)) return *status;
  return tarvic_core::main_multiprocess(argc, argv);
}
