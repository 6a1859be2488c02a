#include "tarvic_core/ota/zq_ota_thread.hpp"

#include <thread>

#include "tarvic_core/logger/zq_logger.hpp"

namespace tarvic_core {

FunctionResult thread_ota_linux(OTA& ota, const OtaThreadOptions& options) {
  Logger& logger = Logger::instance();
  logger.print_info("thread_ota_linux start...");
  if (ota.is_server_reachable() != FlagState::SET) {
    logger.print_warning("thread_ota_linux OTA server not reacheable!");
    logger.print_info("thread_ota_linux stop...");
    return FunctionResult::FAIL;
  }
  ota.init();
  // The first connection is made by the first cycle: a server that refuses it now is tried
  // again on the next cycle, like one that goes away later.
  const auto pause = [&options] {
    if (options.sleep) {
      options.sleep(options.interval);
    } else {
      std::this_thread::sleep_for(options.interval);
    }
  };
  for (;;) {
    if (ota.connected() || ota.connect() == FunctionResult::SUCCESS) {
      if (ota.run() == FunctionResult::FAIL) {
        // A server that vanished or answered badly costs this cycle only: the connection is
        // dropped and opened again on the next one, so updates resume when the server does.
        logger.print_warning("thread_ota_linux OTA update cycle fail, retry in the next cycle");
        ota.stop();
      }
    } else {
      logger.print_warning("thread_ota_linux OTA server connect fail!");
    }
    if (options.exit_requested()) break;
    pause();
  }
  ota.stop();
  logger.print_info("thread_ota_linux stop...");
  return FunctionResult::SUCCESS;
}

}  // namespace tarvic_core
