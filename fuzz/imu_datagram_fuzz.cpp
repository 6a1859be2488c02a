// The strict literal parser of the IMU loopback datagrams: any bytes either parse into the
// four readings, which print back to a text that parses to the same record, or are refused
// with a reason.
#include "fuzz/fuzz_target.hpp"
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tarvic_core/hardware/imu_reader/imu_reader_datagram.hpp"

TARVIC_FUZZ_TARGET("imu_datagram") {
  using namespace tarvic_core::imu_reader;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto record = parse_imu_datagram(text, error);
  if (!record) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  std::string again_error;
  const auto again = parse_imu_datagram(imu_datagram_text(*record), again_error);
  if (!again || !(*again == *record)) __builtin_trap();
  std::string map_error;
  (void)parse_number_list_map(text, map_error);
  return 0;
}
