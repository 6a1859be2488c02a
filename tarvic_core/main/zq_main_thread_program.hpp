#pragma once
// The thread main program (`tarvic_core_main`): one process whose threads run the robot
// control loop back to back, serve the TCP hex channel and wait for the interrupt.
//
//   start: configuration read, robot built, "main program start...", the arguments line,
//          the platform check ("unsupported system platform." and "main program stop..."
//          end a refused one with status 0)
//   main:  identity values; control thread; TCP hex server thread when `comm.use_raw` is
//          the boolean true (default true); exit watcher; then the main thread waits for ever
//   end:   SIGINT sets the exit request; the watcher sees it within its 1-s wait (at once,
//          as the wait wakes on it), shuts down and closes the listening socket and ends
//          the process with status 0 without joining the threads.
namespace tarvic_core {

// The whole program behind `main(argc, argv)` once the arguments are recorded; returns the
// exit status of a refused platform (a running program ends through the exit watcher).
int run_thread_main_program();

// `comm.use_raw` is the boolean true or absent.
bool main_program_use_raw();

// The program's `main`: never returns.
[[noreturn]] void thread_main_program_main();

// Thread bodies; the argument is ignored (the program passes 1).
void thread_robot_control_linux(int args);
void thread_callback_system_exit_linux(int args);

}  // namespace tarvic_core
