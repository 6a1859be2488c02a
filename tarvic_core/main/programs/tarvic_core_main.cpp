// The thread main program: control loop, TCP hex channel and exit watcher in one process.
#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/main/zq_main_thread_program.hpp"

int main(int argc, char** argv) {
  tarvic_core::set_process_arguments(argc, argv);
  return tarvic_core::run_thread_main_program();
}
