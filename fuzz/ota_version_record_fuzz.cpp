// The version record the update client fetches from its server ("info_ftp.json"): the
// version read from it, and whether it may name a directory.
#include <string_view>

#include "fuzz/fuzz_target.hpp"
#include "tarvic_core/ota/zq_ota.hpp"

TARVIC_FUZZ_TARGET("ota_version_record") {
  using namespace tarvic_core;
  fuzz::quiet_logger();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto name = ota_record_version_name(text)) {
    if (ota_is_plain_version_name(*name) && (name->find('/') != std::string::npos || *name == "..")) {
      __builtin_trap();  // a name that passes must never leave its directory
    }
  }
  return 0;
}
