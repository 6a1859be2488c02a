/*
 * Finds, checks and decodes HiPNUC frames in a caller's byte buffer, and passes records and a
 * frame-rate report between threads. cut_frame locates a header and checks length and CRC;
 * extract_frame_record then walks the payload's tagged packets, sends each through the tag table
 * to a decoder that reads fields with FieldReader, and merges the selected ones into one JSON
 * record. ProtocolState is shared: extraction counts every frame there, gateway decoders store the
 * node count that extraction uses to step past them, and the report timer turns the frame count
 * into a rate.
 */
#include "tarvic_core/hardware/hipnuc/hipnuc_protocol.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <ctime>
#include <iostream>

#include <fmt/format.h>

namespace tarvic_core::hipnuc {

// ---- framing ---------------------------------------------------------------------------

std::uint16_t crc16_update(Bytes buffer, long cal_len, std::size_t cal_pos, std::uint32_t crc) {
  // Bitwise, as the device computes it; bits above 15 never reach the low 16.
  std::uint32_t value = crc;
  // Each byte is XORed into the register's high byte, then eight shift steps feed back 0x1021
  // whenever bit 15 was set; for example the single byte 0x01 from crc 0 gives 0x1021.
  for (long i = 0; i < cal_len; ++i) {
    value ^= static_cast<std::uint32_t>(buffer[cal_pos + static_cast<std::size_t>(i)]) << 8;
    for (int bit = 0; bit < 8; ++bit) {
      const bool high = (value & 0x8000U) != 0;
      value = (value << 1) & 0xFFFFFFFFU;
      if (high) value ^= 0x1021U;
    }
  }
  return static_cast<std::uint16_t>(value & 0xFFFFU);
}

// memchr jumps to each 0x5A and the following byte decides; on 5A 5A A5 the hit at 0 is followed
// by 5A, so the search resumes at 1 and returns 1.
std::optional<std::size_t> find_frame_header(Bytes buffer) {
  std::size_t start = 0;
  while (start < buffer.size()) {
    const void* hit = std::memchr(buffer.data() + start, FRAME_HEADER_1, buffer.size() - start);
    if (hit == nullptr) return std::nullopt;
    const std::size_t pos = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - buffer.data());
    if (pos + 1 >= buffer.size()) return std::nullopt;
    if (buffer[pos + 1] == FRAME_HEADER_2) return pos;
    start = pos + 1;
  }
  return std::nullopt;
}

namespace {

// Little-endian length at header offsets 2 and 3: bytes 10 00 give 16, bytes 00 04 give 1024,
// which cut_frame treats as an error frame. The caller must have checked that both bytes exist.
std::size_t payload_length(Bytes buffer, std::size_t header_pos) {
  return static_cast<std::size_t>(buffer[header_pos + 2]) + 256U * buffer[header_pos + 3];
}

// The CRC covers the header and length bytes (offsets 0 to 3) and the payload from offset 6. It
// skips the stored CRC at offsets 4 and 5, which is read little-endian. The payload must lie
// inside the buffer.
bool crc_matches(Bytes buffer, std::size_t header_pos) {
  const std::size_t length = payload_length(buffer, header_pos);
  const std::uint32_t stored = static_cast<std::uint32_t>(buffer[header_pos + 4]) + 256U * buffer[header_pos + 5];
  std::uint16_t crc = crc16_update(buffer, 4, header_pos, 0);
  crc = crc16_update(buffer, static_cast<long>(length), header_pos + 6, crc);
  return crc == stored;
}

}  // namespace

// Checks run in an order where each needs only bytes already proven present: length field, length
// limit, whole frame, then CRC. An oversized length is rejected without waiting for its bytes.
// With the header at 3 and length 16, 25 bytes are needed and end_pos is 24.
FrameCut cut_frame(Bytes buffer) {
  FrameCut cut;
  const auto header = find_frame_header(buffer);
  if (!header) return cut;
  cut.header_pos = *header;
  // Fewer than four bytes from the header leave the length unread, so the status stays
  // NOT_COMPLETED with header_pos already set.
  if (buffer.size() < cut.header_pos + 4) return cut;
  const std::size_t length = payload_length(buffer, cut.header_pos);
  if (length >= FRAME_PAYLOAD_LIMIT) {
    cut.status = FrameStatus::ERROR_FRAME;
    return cut;
  }
  if (cut.header_pos + length + FRAME_HEADER_LENGTH > buffer.size()) return cut;
  if (!crc_matches(buffer, cut.header_pos)) {
    cut.status = FrameStatus::ERROR_FRAME;
    return cut;
  }
  cut.status = FrameStatus::COMPLETE;
  cut.end_pos = cut.header_pos + 5 + length;
  return cut;
}

std::size_t find_frameheader(Bytes buffer_list) {
  const auto header = find_frame_header(buffer_list);
  if (!header) throw HipnucFrame_NotCompleted_Exception();
  return *header;
}

std::size_t _get_frame_length(Bytes buffer_list, std::size_t header_pos) { return payload_length(buffer_list, header_pos); }

// An oversized length throws the error exception before completeness is judged, in the same order
// as cut_frame.
void _verify_frame_length(Bytes buffer_list, std::size_t header_pos) {
  const std::size_t length = payload_length(buffer_list, header_pos);
  if (length >= FRAME_PAYLOAD_LIMIT) throw HipnucFrame_ErrorFrame_Exception();
  if (header_pos + length + FRAME_HEADER_LENGTH > buffer_list.size()) throw HipnucFrame_NotCompleted_Exception();
}

void _verify_frame_crc(Bytes buffer_list, std::size_t header_pos) {
  if (!crc_matches(buffer_list, header_pos)) throw HipnucFrame_ErrorFrame_Exception();
}

std::pair<std::size_t, std::size_t> intercept_one_complete_frame(Bytes buffer_list) {
  const FrameCut cut = cut_frame(buffer_list);
  switch (cut.status) {
    case FrameStatus::COMPLETE: return {cut.header_pos, cut.end_pos};
    case FrameStatus::ERROR_FRAME: throw HipnucFrame_ErrorFrame_Exception();
    case FrameStatus::NOT_COMPLETED: break;
  }
  throw HipnucFrame_NotCompleted_Exception();
}

// ---- packets ---------------------------------------------------------------------------

namespace {

// Little-endian field readers that fail, with the packet named, past the data section.
class FieldReader {
 public:
  FieldReader(Bytes data, const char* packet) : data_(data), packet_(packet) {}

  // Every read calls this first; a field at 4 of width 2 in a 5-byte section throws
  // HipnucPacketError naming the packet.
  void need(std::size_t index, std::size_t width) const {
    if (index + width > data_.size()) {
      throw HipnucPacketError(fmt::format("IMU: packet {} too short: field at {} needs {} bytes, {} present",
                                          packet_, index, width, data_.size()));
    }
  }
  std::uint8_t u8(std::size_t index) const {
    need(index, 1);
    return data_[index];
  }
  std::int16_t i16(std::size_t index) const {
    need(index, 2);
    // The value is built low byte first and cast through uint16 so that the top bit becomes the
    // sign: FF FF gives -1 and 00 80 gives -32768.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(data_[index] | (data_[index + 1] << 8)));
  }
  std::uint32_t u32(std::size_t index) const {
    need(index, 4);
    return static_cast<std::uint32_t>(data_[index]) | (static_cast<std::uint32_t>(data_[index + 1]) << 8) |
           (static_cast<std::uint32_t>(data_[index + 2]) << 16) | (static_cast<std::uint32_t>(data_[index + 3]) << 24);
  }
  double f32(std::size_t index) const { return static_cast<double>(std::bit_cast<float>(u32(index))); }
  const char* packet() const { return packet_; }

 private:
  Bytes data_;
  const char* packet_;
};

double r8(double value) { return round_half_even(value, 8); }
double r3(double value) { return round_half_even(value, 3); }

// A magnetic reading as a whole number, ties to even; NaN, infinities and values beyond
// 64 bits have none.
long long whole(double value, const char* packet) {
  // nearbyint uses the current rounding mode, which is ties to even by default, so 2.5 gives 2 and
  // 3.5 gives 4.
  const double rounded = std::nearbyint(value);
  // 9.2233720368547758e18 is 2 to the power 63; a rounded value of that size or more does not fit
  // long long.
  if (!std::isfinite(rounded) || std::fabs(rounded) >= 9.2233720368547758e18) {
    throw HipnucPacketError(fmt::format("IMU: packet {} magnetic value {} is no whole number", packet, py_repr(value)));
  }
  return static_cast<long long>(rounded);
}

Json one(Json inner) {
  Json list = Json::array();
  list.get_ref<Json::array_t&>().reserve(1);
  list.push_back(std::move(inner));
  return list;
}

// An empty object with room for `count` entries.
Json object_for(std::size_t count) {
  Json object = Json::object();
  object.get_ref<Json::object_t&>().reserve(count);
  return object;
}

Json xyz_ints(const FieldReader& in, std::size_t index) {
  Json inner = Json::object();
  inner["X"] = static_cast<long long>(in.i16(index));
  inner["Y"] = static_cast<long long>(in.i16(index + 2));
  inner["Z"] = static_cast<long long>(in.i16(index + 4));
  return inner;
}

// The 75 bytes of a solution record from `base` (its id byte), as one element per group.
struct SolutionNode {
  Json id, timestamp, acc, gyr, mag, euler, quat;
};

SolutionNode solution_node(const FieldReader& in, std::size_t base) {
  // Every field is checked before anything is built, so a short packet yields nothing.
  in.need(base, 75);
  SolutionNode node;
  node.id = Json::object({{"", static_cast<long long>(in.u8(base))}});
  // The timestamp is a u32 count of milliseconds at base+7, turned into seconds with three
  // decimals: 12345 gives 12.345.
  node.timestamp = Json::object({{"(s)", r3(static_cast<double>(in.u32(base + 7)) / 1000.0)}});
  double v[16];
  // Sixteen floats fill base+11 to base+74, which is why the check above asks for 75 bytes; they
  // are acc, gyr, mag, euler and quat, in that order.
  for (int i = 0; i < 16; ++i) v[i] = in.f32(base + 11 + 4 * static_cast<std::size_t>(i));
  node.acc = object_for(3);
  node.acc["X"] = r8(v[0]);
  node.acc["Y"] = r8(v[1]);
  node.acc["Z"] = r8(v[2]);
  node.gyr = object_for(3);
  node.gyr["X"] = r8(v[3]);
  node.gyr["Y"] = r8(v[4]);
  node.gyr["Z"] = r8(v[5]);
  node.mag = object_for(3);
  // Magnetic values must be whole numbers, so a NaN or huge float here throws and the whole node
  // is lost.
  node.mag["X"] = whole(v[6], in.packet());
  node.mag["Y"] = whole(v[7], in.packet());
  node.mag["Z"] = whole(v[8], in.packet());
  node.euler = object_for(3);
  node.euler["Roll"] = r8(v[9]);
  node.euler["Pitch"] = r8(v[10]);
  node.euler["Yaw"] = r8(v[11]);
  node.quat = object_for(4);
  node.quat["W"] = r3(v[12]);
  node.quat["X"] = r3(v[13]);
  node.quat["Y"] = r3(v[14]);
  node.quat["Z"] = r3(v[15]);
  return node;
}

// Byte 1 of a gateway section holds the node count. Storing it in both state fields lets
// extract_frame_record size this packet after the decoder returns.
int gateway_node_count(const FieldReader& in) {
  in.need(0, 2);
  const int count = in.u8(1);
  ProtocolState& state = protocol_state();
  state.rel_node_num = count;
  state.module_node_num = count;
  return count;
}

}  // namespace

Json _parse_data_packet_0x90(Bytes data_section, std::optional<int>) {
  FieldReader in(data_section, "0x90");
  return Json::object({{"id", static_cast<long long>(in.u8(0))}});
}

Json _parse_data_packet_0xA0(Bytes data_section, std::optional<int>) {
  FieldReader in(data_section, "0xA0");
  in.need(0, 6);
  return Json::object({{"acc", one(xyz_ints(in, 0))}});
}

Json _parse_data_packet_0xB0(Bytes data_section, std::optional<int>) {
  FieldReader in(data_section, "0xB0");
  in.need(0, 6);
  return Json::object({{"gyr", one(xyz_ints(in, 0))}});
}

Json _parse_data_packet_0xC0(Bytes data_section, std::optional<int>) {
  FieldReader in(data_section, "0xC0");
  in.need(0, 6);
  return Json::object({{"mag", one(xyz_ints(in, 0))}});
}

Json _parse_data_packet_0xD0(Bytes data_section, std::optional<int>) {
  FieldReader in(data_section, "0xD0");
  in.need(0, 6);
  Json inner = Json::object();
  // Pitch and roll arrive in hundredths and yaw in tenths: a raw 291 gives 2.91 as pitch but 29.1
  // as yaw.
  inner["Pitch"] = r8(in.i16(0) / 100.0);
  inner["Roll"] = r8(in.i16(2) / 100.0);
  inner["Yaw"] = r8(in.i16(4) / 10.0);
  return Json::object({{"euler", one(std::move(inner))}});
}

Json _parse_data_packet_0xD1(Bytes data_section, std::optional<int>) {
  FieldReader in(data_section, "0xD1");
  in.need(0, 16);
  Json inner = Json::object();
  inner["W"] = r3(in.f32(0));
  inner["X"] = r3(in.f32(4));
  inner["Y"] = r3(in.f32(8));
  inner["Z"] = r3(in.f32(12));
  return Json::object({{"quat", one(std::move(inner))}});
}

Json _parse_data_packet_0x91(Bytes data_section, std::optional<int>) {
  FieldReader in(data_section, "0x91");
  // The single node sits at offset 0, and each group becomes a one-element list, the same shape as
  // a gateway packet with one node.
  SolutionNode node = solution_node(in, 0);
  Json record = object_for(7);
  record["id"] = one(std::move(node.id));
  record["timestamp"] = one(std::move(node.timestamp));
  record["acc"] = one(std::move(node.acc));
  record["gyr"] = one(std::move(node.gyr));
  record["mag"] = one(std::move(node.mag));
  record["euler"] = one(std::move(node.euler));
  record["quat"] = one(std::move(node.quat));
  return record;
}

Json _parse_data_packet_0x93(Bytes data_section, std::optional<int>) {
  FieldReader in(data_section, "0x93");
  // 23 bytes: id at 0, a u32 timestamp at 7, and acc at 11 and gyr at 17 as three int16 each.
  // Unlike 0x91, the timestamp stays an integer count.
  in.need(0, 23);
  Json record = Json::object();
  record["id"] = static_cast<long long>(in.u8(0));
  record["timestamp"] = static_cast<long long>(in.u32(7));
  record["acc"] = one(xyz_ints(in, 11));
  record["gyr"] = one(xyz_ints(in, 17));
  return record;
}

Json _parse_data_packet_0x62(Bytes data_section, std::optional<int>) {
  FieldReader in(data_section, "0x62");
  const Json gwd = one(Json::object({{"", static_cast<long long>(in.u8(0))}}));
  const int count = gateway_node_count(in);
  // Node k starts at 7 + 76k, so two nodes need 159 bytes and their solutions start at 8 and 84;
  // the last solution ends exactly at the checked size.
  in.need(0, 7 + 76 * static_cast<std::size_t>(count));
  Json ids = Json::array(), stamps = Json::array(), acc = Json::array(), gyr = Json::array(), mag = Json::array(),
       euler = Json::array(), quat = Json::array();
  for (int k = 0; k < count; ++k) {
    // Node byte 0 is not read: the solution layout starts at node byte 1.
    SolutionNode node = solution_node(in, 7 + 76 * static_cast<std::size_t>(k) + 1);
    ids.push_back(std::move(node.id));
    stamps.push_back(std::move(node.timestamp));
    acc.push_back(std::move(node.acc));
    gyr.push_back(std::move(node.gyr));
    mag.push_back(std::move(node.mag));
    euler.push_back(std::move(node.euler));
    quat.push_back(std::move(node.quat));
  }
  Json record = Json::object();
  record["GWD"] = gwd;
  record["id"] = std::move(ids);
  record["timestamp"] = std::move(stamps);
  record["acc"] = std::move(acc);
  record["gyr"] = std::move(gyr);
  record["mag"] = std::move(mag);
  record["euler"] = std::move(euler);
  record["quat"] = std::move(quat);
  return record;
}

Json _parse_data_packet_0x63(Bytes data_section, std::optional<int>) {
  FieldReader in(data_section, "0x63");
  const Json gwd = one(Json::object({{"", static_cast<long long>(in.u8(0))}}));
  const int count = gateway_node_count(in);
  // Nodes are 24 bytes each, from 7 + 24k. Within a node the id is at +1, a millisecond timestamp
  // at +8, acc at +12 in thousandths and gyr at +18 in tenths, so a raw acc of 1000 gives 1.0.
  in.need(0, 7 + 24 * static_cast<std::size_t>(count));
  Json ids = Json::array(), stamps = Json::array(), acc = Json::array(), gyr = Json::array();
  for (int k = 0; k < count; ++k) {
    const std::size_t s = 7 + 24 * static_cast<std::size_t>(k);
    ids.push_back(Json::object({{"", static_cast<long long>(in.u8(s + 1))}}));
    stamps.push_back(Json::object({{"(s)", r3(static_cast<double>(in.u32(s + 8)) / 1000.0)}}));
    Json a = Json::object();
    a["X"] = r8(in.i16(s + 12) / 1000.0);
    a["Y"] = r8(in.i16(s + 14) / 1000.0);
    a["Z"] = r8(in.i16(s + 16) / 1000.0);
    Json g = Json::object();
    g["X"] = r8(in.i16(s + 18) / 10.0);
    g["Y"] = r8(in.i16(s + 20) / 10.0);
    g["Z"] = r8(in.i16(s + 22) / 10.0);
    acc.push_back(std::move(a));
    gyr.push_back(std::move(g));
  }
  Json record = Json::object();
  record["GWD"] = gwd;
  record["id"] = std::move(ids);
  record["timestamp"] = std::move(stamps);
  record["acc"] = std::move(acc);
  record["gyr"] = std::move(gyr);
  return record;
}

// Each row holds the type name the report switches use, the id and data lengths used to step past
// the packet, the decoder, and whether the data length scales with the gateway node count.
std::map<int, DataPacketProperty>& data_packet_properties() {
  static std::map<int, DataPacketProperty> table = {
      {0x90, {"id", 1, 1, &_parse_data_packet_0x90, false}},
      {0xA0, {"acc", 1, 6, &_parse_data_packet_0xA0, false}},
      {0xB0, {"gyr", 1, 6, &_parse_data_packet_0xB0, false}},
      {0xC0, {"mag", 1, 6, &_parse_data_packet_0xC0, false}},
      {0xD0, {"euler", 1, 6, &_parse_data_packet_0xD0, false}},
      {0xD1, {"quat", 1, 16, &_parse_data_packet_0xD1, false}},
      {0x91, {"imusol", 1, 76, &_parse_data_packet_0x91, false}},
      {0x62, {"gwsol", 1, 76, &_parse_data_packet_0x62, true}},
      {0x93, {"imusol_raw", 1, 24, &_parse_data_packet_0x93, false}},
      {0x63, {"gwsol_raw", 1, 24, &_parse_data_packet_0x63, true}},
  };
  return table;
}

const ReportSwitches& reader_report_switches() {
  static const ReportSwitches switches = {
      {"imusol", true}, {"gwsol", true}, {"id", true},      {"acc", true},        {"gyr", true},
      {"mag", false},   {"euler", true}, {"quat", true},    {"imusol_raw", false}, {"gwsol_raw", false},
  };
  return switches;
}

ProtocolState& protocol_state() {
  static ProtocolState state;
  return state;
}

// ---- extraction ------------------------------------------------------------------------

void FrameRecordQueue::put(Json record) {
  {
    // When the queue is full the oldest record goes first, so the new one always fits; dropped_
    // counts each loss.
    std::lock_guard lock(mutex_);
    if (records_.size() >= capacity_) {
      records_.pop_front();
      ++dropped_;
    }
    records_.push_back(std::move(record));
  }
  ready_.notify_one();
}

bool FrameRecordQueue::empty() const {
  std::lock_guard lock(mutex_);
  return records_.empty();
}

std::size_t FrameRecordQueue::size() const {
  std::lock_guard lock(mutex_);
  return records_.size();
}

// With a positive timeout, the predicate wait returns false only if the queue is still empty when
// time runs out. A record already queued is taken without waiting.
std::optional<Json> FrameRecordQueue::get(std::chrono::nanoseconds timeout) {
  std::unique_lock lock(mutex_);
  // Without a time-out an empty queue answers at once, without a timed wait in the kernel.
  if (records_.empty() && (timeout <= std::chrono::nanoseconds::zero() ||
                           !ready_.wait_for(lock, timeout, [this] { return !records_.empty(); }))) {
    return std::nullopt;
  }
  Json record = std::move(records_.front());
  records_.pop_front();
  return record;
}

std::uint64_t FrameRecordQueue::dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

// Every call counts a frame in SamplesReceived, even one that fails, so the rate report counts
// frames, not records.
ExtractResult extract_frame_record(Bytes frame_list, const ReportSwitches* report_datatype) {
  ExtractResult result;
  ProtocolState& state = protocol_state();
  ++state.SamplesReceived;
  Json record = Json::object();
  // Packets start after the six header bytes; a frame of six bytes or fewer has no packets and
  // yields an empty record.
  Bytes rest = frame_list.size() > FRAME_HEADER_LENGTH ? frame_list.subspan(FRAME_HEADER_LENGTH) : Bytes{};
  const auto& table = data_packet_properties();
  try {
    while (!rest.empty()) {
      const int tag = rest[0];
      const auto row = table.find(tag);
      if (row == table.end()) {
        rest = rest.subspan(1);
        continue;
      }
      const DataPacketProperty& property = row->second;
      // The decoder runs before the switches are consulted. A malformed packet therefore fails the
      // frame even when its type is switched off, and without switches the frame fails at the
      // first known tag.
      Json decoded = property.parse_method(rest.subspan(1), state.module_node_num.load());
      if (report_datatype == nullptr) {
        result.error = "IMU: no packet selection given";
        return result;
      }
      const auto selected = report_datatype->find(property.type);
      if (selected != report_datatype->end() && selected->second) {
        if (record.empty()) {
          record = std::move(decoded);  // the first packet's keys, in its order
        } else {
          for (auto& [key, value] : decoded.items()) record[key] = std::move(value);
        }
      }
      // This is read after the decoder, so a gateway packet steps by the node count it just
      // stored; other packets step by one node.
      const int multiplier = property.gw_data ? state.module_node_num.load() : 1;
      state.rel_node_num = multiplier;
      std::size_t data_length = 0;
      // Gateway packets step past the id, 8 extra bytes and their nodes: 0x62 with two nodes
      // advances 1 + 152 + 8 = 161 bytes.
      if (tag == 0x62) {
        data_length = 76 * static_cast<std::size_t>(multiplier) + 8;
      } else if (tag == 0x63) {
        data_length = 24 * static_cast<std::size_t>(multiplier) + 8;
      } else {
        data_length = static_cast<std::size_t>(property.data_len) * static_cast<std::size_t>(multiplier);
      }
      const std::size_t advance = static_cast<std::size_t>(property.id_len) + data_length;
      // A packet that reaches or passes the end leaves nothing behind, so a truncated last packet
      // ends the walk instead of reading past the frame.
      rest = advance >= rest.size() ? Bytes{} : rest.subspan(advance);
    }
  } catch (const HipnucPacketError& error) {
    result.error = error.what();
    return result;
  }
  result.record = std::move(record);
  return result;
}

void extraction_information_from_frame(Bytes frame_list, FrameRecordQueue& inf_fifo,
                                       const ReportSwitches* report_datatype) {
  ExtractResult result = extract_frame_record(frame_list, report_datatype);
  if (!result.record) {
    if (report_datatype == nullptr) throw std::invalid_argument(result.error);
    throw HipnucPacketError(result.error);
  }
  inf_fifo.put(std::move(*result.record));
}

// ---- frame-rate report -----------------------------------------------------------------

SampleRateTimer::SampleRateTimer(std::chrono::nanoseconds delay, Writer writer)
    : delay_(delay), writer_(std::move(writer)), thread_([this](std::stop_token stop) { run(stop); }) {}

// Stopping the token ends any wait in run. The jthread is declared last, so it is destroyed first
// and joins while the mutex and condition variable still exist.
SampleRateTimer::~SampleRateTimer() {
  thread_.request_stop();
  wake_.notify_all();
}

void SampleRateTimer::arm() {
  {
    std::lock_guard lock(mutex_);
    ++armed_;
  }
  wake_.notify_all();
}

void SampleRateTimer::write(const std::string& line) {
  if (writer_) {
    writer_(line);
  } else {
    std::cout << line << std::endl;
  }
}

// The lock is held except during a report, and each armed count is consumed before its delay
// starts.
void SampleRateTimer::run(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!wake_.wait(lock, stop, [this] { return armed_ > 0; })) return;
    --armed_;
    const auto due = std::chrono::steady_clock::now() + delay_;
    // A stop ends the wait at once; nothing else does.
    if (wake_.wait_until(lock, stop, due, [] { return false; })) return;
    // The deadline wait's predicate never holds, so this check is what tells a stop apart from an
    // elapsed delay.
    if (stop.stop_requested()) return;
    // The lock is dropped around the report because the report re-arms through arm(), which takes
    // the same mutex.
    lock.unlock();
    sample_rate_timer_cb(*this);
    lock.lock();
  }
}

// The rate is the frame count since the last report: counts of 1500 and then 1600 give 100, which
// is per second at the default one-second delay.
void sample_rate_timer_cb(SampleRateTimer& sample_timer) {
  ProtocolState& state = protocol_state();
  const long long samples = state.SamplesReceived.load();
  state.SampleRate = samples - state.prevSamplesReceived.load();
  state.prevSamplesReceived = samples;
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000;
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  sample_timer.write(fmt::format("每秒幀率： {} {}.{:06d}", state.SampleRate.load(), stamp, micros));
  if (state.sample_rate_alive_flag.load()) sample_timer.arm();
}

// A report that is already armed still writes once, but it arms no successor.
void sample_rate_timer_close() { protocol_state().sample_rate_alive_flag = false; }

}  // namespace tarvic_core::hipnuc
