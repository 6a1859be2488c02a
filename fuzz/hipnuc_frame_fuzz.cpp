// Frame cutting and extraction of HiPNUC serial bytes. The first input byte splits the rest
// into two reads, as a serial port delivers them; every cut must stay inside the buffer and
// the reader must neither stall nor keep junk.
#include "fuzz/fuzz_target.hpp"
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tarvic_core/hardware/hipnuc/hipnuc_reader.hpp"
#include "tarvic_core/logger/zq_logger.hpp"

TARVIC_FUZZ_TARGET("hipnuc_frame") {
  using namespace tarvic_core;
  static const bool quiet = [] {
    Logger::instance().set_level(LoggerLevel::CRITICAL);
    return true;
  }();
  (void)quiet;
  const hipnuc::Bytes bytes(data, size);
  const hipnuc::FrameCut cut = hipnuc::cut_frame(bytes);
  if (cut.status == hipnuc::FrameStatus::COMPLETE) {
    if (cut.end_pos >= size || cut.header_pos > cut.end_pos) __builtin_trap();
    const auto frame = bytes.subspan(cut.header_pos, cut.end_pos - cut.header_pos + 1);
    const auto extracted = hipnuc::extract_frame_record(frame, &hipnuc::reader_report_switches());
    if (!extracted.record && extracted.error.empty()) __builtin_trap();
  }
  if (size == 0) return 0;
  const std::size_t split = size > 1 ? data[0] % size : 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  hipnuc::HipnucStreamReader reader("/dev/ttyUSB0");
  reader.feed(text.substr(0, split));
  reader.feed(text.substr(std::min(split, text.size())));
  if (reader.buffered() > hipnuc::HipnucStreamReader::BUFFER_LIMIT) __builtin_trap();
  while (reader.next_reading()) {
  }
  hipnuc::protocol_state().module_node_num = 0;
  return 0;
}
