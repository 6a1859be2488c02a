/*
 * Starts the update child from the parent through the common child launcher. In the child, it runs
 * the update thread only when an update server is configured, and that thread stops on the exit
 * request or when the parent is gone.
 */
#include "tarvic_core/process/zq_process_ota.hpp"

#include <cstdio>

#include "tarvic_core/callback/zq_callback.hpp"
#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/ota/zq_ota.hpp"
#include "tarvic_core/ota/zq_ota_thread.hpp"
#include "tarvic_core/process/zq_process_child.hpp"

namespace tarvic_core {

FunctionResult process_ota_init() {
  ProcessChildLaunch launch;
  launch.role = PROCESS_OTA_ROLE;
  // The launch names only the role, and a false answer from process_child_launch becomes FAIL.
  return process_child_launch(launch) ? FunctionResult::SUCCESS : FunctionResult::FAIL;
}

FunctionResult process_ota() {
  // Nothing is ever handed to the update child, so the dictionary it shows is always empty.
  std::fputs("子进程 process_ota {} \n\n", stdout);
  std::fflush(stdout);
  Logger& logger = Logger::instance();
  logger.print_info("process_ota start...");
  CallbackSystemExit& exit_request = CallbackSystemExit::instance();
  OTA& ota = OTA::instance();
  // With no server configured the child skips the thread and returns SUCCESS at once, which ends
  // it with a clean status.
  if (ota.settings().server_ip.empty()) {
    logger.print_debug("process_ota no update server configured (ota server_ip)");
  } else {
    // The thread polls exit_requested, which turns true on the exit request or once the parent is
    // gone; its pauses are waits on the exit request rather than plain sleeps.
    thread_ota_linux(ota, {
                              .exit_requested = [&] { return exit_request.requested() || process_child_parent_gone(); },
                              .sleep = [&](std::chrono::milliseconds pause) { exit_request.wait_for(pause); },
                          });
  }
  logger.print_info("process_ota stop...");
  return FunctionResult::SUCCESS;
}

}  // namespace tarvic_core
