#pragma once
// What every HiPNUC reader child does with the bytes of its serial port, written once for the
// three driver forms: cut frames, decode them into the bounded record queue, and turn each
// frame record into the four readings the control process keeps.
//
// Nothing here stalls or ends a reader: bytes that cannot begin a frame are dropped, a bad
// frame is skipped past its header, a frame that fails to decode is dropped with one error
// line, and a record without one of the four groups is skipped.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvic_core/hardware/hipnuc/hipnuc_protocol.hpp"

namespace tarvic_core::hipnuc {

struct HipnucReaderStyle {
  int round_decimals = -1;             // round every reading to this many decimals (-1: as decoded)
  bool error_frame_to_stdout = false;  // "IMU: Error frame" on standard output instead of the log
};

class HipnucStreamReader {
 public:
  // The most bytes kept between feeds: a few of the longest frames. Past it the oldest
  // bytes go, up to the next header.
  static constexpr std::size_t BUFFER_LIMIT = 4 * (FRAME_HEADER_LENGTH + FRAME_PAYLOAD_LIMIT);

  HipnucStreamReader(std::string device, HipnucReaderStyle style = {},
                     std::size_t queue_capacity = FrameRecordQueue::DEFAULT_CAPACITY);

  // Appends `bytes` and cuts every complete frame onto the queue. After a bad frame the rest
  // waits for the next feed, as the device's own resynchronisation does.
  void feed(std::string_view bytes);
  // The next frame record as the four readings {'quat': [X, Y, Z, W], 'angle_degree': [...],
  // 'angular_velocity': [...], 'acceleration': [...]}; records lacking a group are skipped.
  std::optional<Json> next_reading();

  std::size_t buffered() const { return buffer_.size(); }
  FrameRecordQueue& queue() { return queue_; }
  std::uint64_t dropped_frames() const { return dropped_frames_; }

  // The four readings of a frame record (entry 0 of each group), or why there are none.
  static std::optional<Json> reading_of(const Json& frame_record, int round_decimals, std::string& missing);

 private:
  void drop_front(std::size_t count);
  void feed_buffered();

  std::string device_;
  HipnucReaderStyle style_;
  std::vector<std::uint8_t> buffer_;
  FrameRecordQueue queue_;
  std::uint64_t dropped_frames_ = 0;
};

}  // namespace tarvic_core::hipnuc
