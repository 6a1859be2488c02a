/*
 * Turns a USB byte stream into IMU readings in two stages. feed appends bytes to buffer_, cuts out
 * every complete frame, extracts each into a record on queue_ and drops consumed or useless bytes;
 * failures are counted and logged through the rate limiter. next_reading later drains queue_,
 * reshaping each record into quat, angle_degree, angular_velocity and acceleration lists and
 * skipping records that lack a field. style_ decides the rounding and where error-frame messages
 * go.
 */
#include "tarvic_core/hardware/hipnuc/hipnuc_reader.hpp"

#include <iostream>

#include <fmt/format.h>

#include "tarvic_core/hardware/hipnuc/hipnuc_logger.hpp"
#include "tarvic_core/logger/zq_logger_rate_limit.hpp"

namespace tarvic_core::hipnuc {

namespace {

void print_to_stdout(std::string_view line) { std::cout << line << std::endl; }

}  // namespace

HipnucStreamReader::HipnucStreamReader(std::string device, HipnucReaderStyle style, std::size_t queue_capacity)
    : device_(std::move(device)), style_(style), queue_(queue_capacity) {}

void HipnucStreamReader::drop_front(std::size_t count) {
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(std::min(count, buffer_.size())));
}

void HipnucStreamReader::feed(std::string_view bytes) {
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  feed_buffered();
  // A stream of bad frames leaves what follows each one for the next feed; keep that bounded.
  while (buffer_.size() > BUFFER_LIMIT) {
    // The search starts past byte 0, whose own header would otherwise be found again and remove
    // nothing. The +1 turns the found offset back into a buffer position, and with no later header
    // only the newest BUFFER_LIMIT bytes are kept.
    const auto next = find_frame_header(Bytes(buffer_).subspan(1));
    drop_front(next ? *next + 1 : buffer_.size() - BUFFER_LIMIT);
  }
}

void HipnucStreamReader::feed_buffered() {
  const ReportSwitches& switches = reader_report_switches();
  for (;;) {
    const FrameCut cut = cut_frame(buffer_);
    if (cut.status == FrameStatus::COMPLETE) {
      ExtractResult extracted =
          extract_frame_record(Bytes(buffer_).subspan(cut.header_pos, cut.end_pos - cut.header_pos + 1), &switches);
      if (extracted.record) {
        queue_.put(std::move(*extracted.record));
      } else {
        ++dropped_frames_;
        // A noisy or foreign byte stream brings one of these per frame: a few a second, then a count.
        LogRateLimiter::instance().print_with(LoggerLevel::ERROR, "USB IMU Hipnuc frame dropped", device_, [&] {
          return fmt::format("USB IMU Hipnuc {} frame dropped: {}", device_, extracted.error);
        });
      }
      // The frame is consumed whether or not it decoded.
      drop_front(cut.end_pos + 1);
      continue;
    }
    if (cut.status == FrameStatus::ERROR_FRAME) {
      const std::string text = HipnucFrame_ErrorFrame_Exception().what();
      if (style_.error_frame_to_stdout) {
        LogRateLimiter::instance().print_to(print_to_stdout, text, device_, text);
      } else {
        LogRateLimiter::instance().print(LoggerLevel::ERROR, text, device_, text);
      }
      // Only the 0x5A is dropped, so a real header inside the rejected bytes can still be found on
      // the next feed.
      drop_front(cut.header_pos + 1);
      return;
    }
    // Not complete: only bytes from the first header on can still become a frame.
    const auto header = find_frame_header(buffer_);
    if (header) {
      drop_front(*header);
    } else if (!buffer_.empty() && buffer_.back() == FRAME_HEADER_1) {
      drop_front(buffer_.size() - 1);
    } else {
      buffer_.clear();
    }
    return;
  }
}

std::optional<Json> HipnucStreamReader::reading_of(const Json& frame_record, int round_decimals, std::string& missing) {
  struct Group {
    const char* frame_key;
    const char* reading_key;
    std::initializer_list<const char*> entries;
  };
  // Groups are read in this order, and quat entries are taken as X, Y, Z, W, so W moves last. A
  // negative round_decimals keeps each value as stored, integers included.
  static const Group groups[] = {
      {"quat", "quat", {"X", "Y", "Z", "W"}},
      {"euler", "angle_degree", {"Roll", "Pitch", "Yaw"}},
      {"gyr", "angular_velocity", {"X", "Y", "Z"}},
      {"acc", "acceleration", {"X", "Y", "Z"}},
  };
  Json reading = Json::object();
  reading.get_ref<Json::object_t&>().reserve(4);
  for (const Group& group : groups) {
    const auto list = frame_record.find(group.frame_key);
    // The first missing group or entry is named in missing, for example euler.Yaw, and no partial
    // reading is returned.
    if (list == frame_record.end() || !list->is_array() || list->empty() || !(*list)[0].is_object()) {
      missing = group.frame_key;
      return std::nullopt;
    }
    const Json& first = (*list)[0];
    Json values = Json::array();
    values.get_ref<Json::array_t&>().reserve(group.entries.size());
    for (const char* entry : group.entries) {
      const auto value = first.find(entry);
      if (value == first.end() || !value->is_number()) {
        missing = fmt::format("{}.{}", group.frame_key, entry);
        return std::nullopt;
      }
      if (round_decimals >= 0) {
        values.push_back(round_half_even(value->get<double>(), round_decimals));
      } else {
        values.push_back(*value);
      }
    }
    reading[group.reading_key] = std::move(values);
  }
  return reading;
}

std::optional<Json> HipnucStreamReader::next_reading() {
  // get without a timeout never waits, so this returns nullopt as soon as the queue is empty.
  while (auto record = queue_.get()) {
    std::string missing;
    if (auto reading = reading_of(*record, style_.round_decimals, missing)) return reading;
    LogRateLimiter::instance().print_with(LoggerLevel::ERROR, "USB IMU Hipnuc frame record skipped", device_, [&] {
      return fmt::format("USB IMU Hipnuc {} frame record without '{}' skipped", device_, missing);
    });
  }
  return std::nullopt;
}

}  // namespace tarvic_core::hipnuc
