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
  FunctionResult result = ota.connect();
  if (result != FunctionResult::SUCCESS) {
    logger.print_warning("thread_ota_linux OTA server connect fail!");
  }
  while (result == FunctionResult::SUCCESS) {
    result = ota.run();
    if (result == FunctionResult::FAIL || options.exit_requested()) break;
    if (options.sleep) {
      options.sleep(options.interval);
    } else {
      std::this_thread::sleep_for(options.interval);
    }
  }
  ota.stop();
  logger.print_info("thread_ota_linux stop...");
  return result;
}

}  // namespace tarvic_core
