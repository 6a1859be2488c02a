#pragma once
// What the three main programs share around their `main`: the entry lines, the platform
// check and the routing of the interrupt to the exit request.
//
//   int main(int argc, char** argv) {
//     set_process_arguments(argc, argv);
//     if (main_program_begin(LoggerLevel::INFO)) { ... run ... }
//     main_program_end(LoggerLevel::INFO);
//   }
#include <string>

#include "tarvic_core/callback/zq_callback.hpp"
#include "tarvic_core/logger/zq_logger_level.hpp"

namespace tarvic_core {

// What loading the thread and timer programs brings up, in this order: the configuration is
// read and the configured robot built before the first line.
void main_program_bring_up_components();

// The configuration's `system` names the platform these programs run on: exactly "LINUX",
// or no `system` key at all.
bool main_program_system_supported();

// The program's command line, program name first, as a list: ['tarvic_core_main', '--config', 'x.yaml'].
std::string main_program_arguments_text();

// Logs "main program start..." and "main program input args = <arguments>" at `level`, then
// checks the platform; false (after ERROR "unsupported system platform.") when refused.
bool main_program_begin(LoggerLevel level);
// Logs "main program stop..." at `level`.
void main_program_end(LoggerLevel level);

// From now on SIGINT sets `exit_request` (default the process's) and ends nothing by
// itself: the program's own loops and exit watcher act on the request. The handler does
// only an atomic store and an eventfd write, both async-signal-safe.
void route_interrupt_to_exit_request(CallbackSystemExit& exit_request = CallbackSystemExit::instance());

}  // namespace tarvic_core
