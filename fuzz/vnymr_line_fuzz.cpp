// The VectorNav line parser and line reader: any bytes either make records whose datagram
// reads back to the same values, or are refused with a reason; the reader's buffer stays
// bounded however the bytes are split.
#include "fuzz/fuzz_target.hpp"
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tarvic_core/hardware/vectornav/vectornav_protocol.hpp"

TARVIC_FUZZ_TARGET("vnymr_line") {
  using namespace tarvic_core;
  using namespace tarvic_core::vectornav;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // The whole input as one line.
  std::string error;
  if (const auto record = parse_vnymr_line(text, error)) {
    std::string again_error;
    const auto again = imu_reader::parse_imu_datagram(vnymr_datagram_text(*record), again_error);
    if (!again || !(*again == *record)) __builtin_trap();
  } else if (error.empty()) {
    __builtin_trap();
  }

  // As a stream, fed whole and in pieces cut by the first byte: the same records and counts.
  VectorNavLineReader whole, pieces;
  whole.feed(text);
  const std::size_t step = size == 0 ? 1 : 1 + data[0] % 37;
  for (std::size_t pos = 0; pos < text.size(); pos += step) {
    pieces.feed(text.substr(pos, step));
    if (pieces.buffered() > VectorNavLineReader::LINE_LIMIT) __builtin_trap();
  }
  if (whole.buffered() > VectorNavLineReader::LINE_LIMIT) __builtin_trap();
  if (whole.records() != pieces.records() || whole.bad_lines() != pieces.bad_lines()) __builtin_trap();
  const auto a = whole.take_newest();
  const auto b = pieces.take_newest();
  if (a.has_value() != b.has_value() || (a && !(*a == *b))) __builtin_trap();
  return 0;
}
