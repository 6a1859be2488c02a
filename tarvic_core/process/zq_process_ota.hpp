#pragma once
// The update child process of the multi-process program: a process set apart for update work,
// so that a slow or stuck transfer never touches the control loop.
//
// The child prints its header line, logs "process_ota start...", runs the update thread over
// the process's update client while the "ota" section names an update server (until the exit
// request or the thread's own end), logs "process_ota stop..." and ends. It ends with its
// parent (see zq_process_child.hpp).
#include "tarvic_core/predefine/zq_function_result.hpp"

namespace tarvic_core {

inline constexpr const char* PROCESS_OTA_ROLE = "ota";

// Parent: starts the update child. FAIL (logged) when it cannot be started.
FunctionResult process_ota_init();

// Child body, after process_child_install_signals. Returns when the update work is over; the
// caller ends the process.
FunctionResult process_ota();

}  // namespace tarvic_core
