#include "tarvic_core/hardware/taobotics/taobotics_protocol.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iostream>
#include <ostream>

#include "tarvic_core/tools/zq_tools_crc.hpp"

namespace tarvic_core::taobotics {

namespace {

float float_at(const std::uint8_t* bytes) {
  const std::uint32_t bits = std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) |
                             (std::uint32_t{bytes[2]} << 16) | (std::uint32_t{bytes[3]} << 24);
  return std::bit_cast<float>(bits);
}

// Numbers 1 to 3 of the frame that starts at `numbers + 4 * first`.
void decode_three(const std::uint8_t* numbers, int first, std::array<double, 3>& into) {
  for (int i = 0; i < 3; ++i) into[static_cast<std::size_t>(i)] = float_at(numbers + 4 * (first + i));
}

bool known_kind(std::uint8_t length) { return length == KIND_MOTION || length == KIND_ANGLE; }

void write_unknown_kind(std::ostream& out, std::uint8_t length) {
  out << "该数据处理类没有提供该 " << static_cast<int>(length) << " 的解析\n或数据错误\n";
}

// What one byte did to the candidate.
struct Step {
  bool set_complete = false;
  // A complete candidate of this many bytes failed its CRC; `buff` still holds it, and the
  // search starts again at its second byte.
  std::size_t rejected = 0;
};

// The complete frame in `record.buff`: its values, its flag and whether it closed a set.
Step handle_frame(TaoboticsRecord& record, std::ostream& out) {
  const std::uint8_t length = record.buff[2];
  const std::size_t frame_length = std::size_t{length} + 5;
  const std::uint8_t* frame = record.buff.data();
  const bool motion = length == KIND_MOTION;
  Step step;
  record.key = 0;
  const std::uint16_t crc = crc16_modbus(std::span<const std::uint8_t>(frame + 2, frame_length - 4));
  const bool crc_ok = frame[frame_length - 2] == (crc & 0xFFU) && frame[frame_length - 1] == (crc >> 8);
  if (crc_ok) {
    // A frame of a kind the set already holds is still the newest reading: a device that
    // streams one kind more often than the other must not freeze its values.
    const std::uint8_t* numbers = frame + 7;
    record.decoded[motion ? 0 : 1] = true;
    if (motion) {
      decode_three(numbers, 1, record.angular_velocity);
      decode_three(numbers, 4, record.acceleration);
      decode_three(numbers, 7, record.magnetometer);
    } else {
      decode_three(numbers, 1, record.angle_degree);
    }
  } else {
    out << "校验失败\n";
    step.rejected = frame_length;
  }
  record.pub_flag[motion ? 0 : 1] = false;
  if (!record.pub_flag[0] && !record.pub_flag[1]) {
    record.pub_flag = {true, true};
    step.set_complete = true;
  }
  return step;
}

Step take(TaoboticsRecord& record, std::uint8_t byte, std::ostream& out) {
  switch (record.key) {
    case 0:
      if (byte == FRAME_HEADER_1) {
        record.buff[0] = byte;
        record.key = 1;
      }
      return {};
    case 1:
      if (byte == FRAME_HEADER_2) {
        record.buff[1] = byte;
        record.key = 2;
      } else {
        // The candidate is 0xAA and this byte; the search goes on from this byte.
        record.key = byte == FRAME_HEADER_1 ? 1 : 0;
      }
      return {};
    case 2:
      record.buff[2] = byte;
      if (known_kind(byte)) {
        record.key = 3;
      } else {
        // Judged now, not after up to 255 more bytes that may hold the next frame. Of the
        // bytes after the 0xAA only the length byte can open a candidate (0x55 cannot).
        write_unknown_kind(out, byte);
        record.key = byte == FRAME_HEADER_1 ? 1 : 0;
      }
      return {};
    default: {
      const std::size_t held = static_cast<std::size_t>(record.key);
      const std::uint8_t length = record.buff[2];
      if (record.key < 0 || held >= std::size_t{length} + 5 || !known_kind(length)) {
        // A record whose state this parser did not leave: start hunting afresh.
        record.key = 0;
        return take(record, byte, out);
      }
      record.buff[held] = byte;
      record.key += 1;
      if (held + 1 < std::size_t{length} + 5) return {};
      return handle_frame(record, out);
    }
  }
}

}  // namespace

bool checksum(std::span<const std::uint8_t> list_data, std::span<const std::uint8_t> check_data) {
  if (check_data.size() < 2) return false;
  const std::uint16_t crc = crc16_modbus(list_data);
  return check_data[0] == (crc & 0xFFU) && check_data[1] == (crc >> 8);
}

std::vector<double> hex_to_ieee(std::span<const std::uint8_t> raw_data) {
  std::vector<double> numbers;
  numbers.reserve(raw_data.size() / 4);
  for (std::size_t i = 0; i + 4 <= raw_data.size(); i += 4) numbers.push_back(float_at(raw_data.data() + i));
  return numbers;
}

namespace {

// Completes a step: after a rejection, the rejected candidate's bytes after its 0xAA go
// through the search again, so a frame that began inside it is found. Every candidate found
// among them starts among them, so a later rejection only moves the replay back to the byte
// after that candidate's 0xAA. True when a set was completed.
bool settle(TaoboticsRecord& record, Step step, std::ostream& out) {
  bool set_complete = step.set_complete;
  if (step.rejected != 0) {
    std::array<std::uint8_t, MOTION_FRAME_LENGTH> replay{};
    const std::size_t count = step.rejected - 1;
    std::copy_n(record.buff.begin() + 1, count, replay.begin());
    std::size_t next = 0;
    while (next < count) {
      step = take(record, replay[next++], out);
      set_complete = set_complete || step.set_complete;
      if (step.rejected != 0) next -= step.rejected - 1;
    }
  }
  return set_complete;
}

}  // namespace

std::optional<FunctionResult> handle_serial_data(TaoboticsRecord& record, std::uint8_t raw_data, std::ostream& out) {
  // Most bytes are the inside of a frame, or junk while hunting: a store and a count, or
  // nothing, before anything else is looked at.
  const int key = record.key;
  const std::uint8_t length = record.buff[2];
  if (key >= 3 && key + 1 < length + 5 && known_kind(length)) {
    record.buff[static_cast<std::size_t>(key)] = raw_data;
    record.key = key + 1;
    return std::nullopt;
  }
  if (key == 0 && raw_data != FRAME_HEADER_1) return std::nullopt;
  if (settle(record, take(record, raw_data, out), out)) return FunctionResult::SUCCESS;
  return std::nullopt;
}

std::size_t handle_serial_data(TaoboticsRecord& record, std::span<const std::uint8_t> bytes, std::ostream& out) {
  std::size_t sets = 0;
  const std::uint8_t* at = bytes.data();
  const std::uint8_t* const end = at + bytes.size();
  while (at < end) {
    if (record.key == 0) {
      // Hunting: nothing but a 0xAA can open a candidate.
      const void* header = std::memchr(at, FRAME_HEADER_1, static_cast<std::size_t>(end - at));
      if (header == nullptr) break;
      at = static_cast<const std::uint8_t*>(header);
    } else if (record.key >= 3 && known_kind(record.buff[2])) {
      // Collecting a frame of a known kind: take all but its last byte at once.
      const std::size_t held = static_cast<std::size_t>(record.key);
      const std::size_t frame_length = std::size_t{record.buff[2]} + 5;
      if (held < frame_length) {
        const std::size_t bulk = std::min<std::size_t>(frame_length - 1 - held, static_cast<std::size_t>(end - at));
        std::memcpy(record.buff.data() + held, at, bulk);
        record.key += static_cast<int>(bulk);
        at += bulk;
        if (at == end) break;
      }
    }
    if (settle(record, take(record, *at++, out), out)) ++sets;
  }
  return sets;
}

std::optional<FunctionResult> handle_serial_data(TaoboticsRecord& record, std::uint8_t raw_data) {
  return handle_serial_data(record, raw_data, std::cout);
}

}  // namespace tarvic_core::taobotics
