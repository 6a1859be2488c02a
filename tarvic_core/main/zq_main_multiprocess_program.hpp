#pragma once
// The multi-process main program: the robot's control loop in a parent process, the client
// channels in a communication child and the update work in an update child, so that neither
// a client nor an update transfer can hold up a control cycle.
//
// Parent threads: `thread_robot_control` (the control loop, paced to `robot.control_period`,
// default 0.01 s, on the precise clock: sleep to shortly before the end of the period, then
// poll), `thread_comm_manager_update` (the blackboard exchange with the communication child
// every 0.01 s) and `thread_callback_system_exit` (the exit watcher).
// Children, each re-executed from this program (tarvic_core/process): the communication
// child when `comm.enable` is the boolean true or absent, the update child when `ota.enable`
// is. An interrupt sets the parent's exit request; the watcher then stops and reaps the
// children and ends the process with status 0. The children ignore the interrupt that the
// terminal sends the whole process group and end with the parent.
#include "tarvic_core/process/zq_process_child.hpp"

namespace tarvic_core {

// The program: runs a child's body when the command line names a child role, otherwise the
// parent. Returns only when the platform is refused (status 0) or a child body ends.
int main_multiprocess(int argc, char** argv);

// The parent's main(): never returns.
[[noreturn]] void main_multiprocess_parent();

// Thread bodies of the parent; the argument is ignored (starters pass 1).
void thread_robot_control(int args);
void thread_callback_system_exit(int args);

// The body of a child role ("comm", "ota"); the child's exit status.
int main_multiprocess_child(const ProcessChildInvocation& invocation);

}  // namespace tarvic_core
