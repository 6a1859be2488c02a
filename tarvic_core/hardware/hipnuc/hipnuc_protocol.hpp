#pragma once
// hipnuc protocol module: the binary frames of HiPNUC IMUs and gateways.
//
// A frame is 5A A5, a 16-bit payload length N (< 1024), a CRC-16/XMODEM over the four
// header and length bytes and the payload, then N payload bytes holding tagged packets.
// The cutting functions only read the caller's buffer; the caller drops what it consumed.
//
// Each operation has a non-throwing form (`cut_frame`, `extract_frame_record`) that the
// readers use on every pass, and the throwing form under the protocol's own names, built on
// it. Records are JSON values (`Json`), which keep the protocol's key order and tell its
// integers from its reals.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core::hipnuc {

using Bytes = std::span<const std::uint8_t>;

// ---- frame exceptions ------------------------------------------------------------------

class HipnucFrame_Exception : public std::runtime_error {
 public:
  explicit HipnucFrame_Exception(const std::string& err = "IMU: HI221GW Frame Error") : std::runtime_error(err) {}
};
class HipnucFrame_NoValid_Exception : public HipnucFrame_Exception {
 public:
  explicit HipnucFrame_NoValid_Exception(const std::string& err = "IMU: No valid frame received")
      : HipnucFrame_Exception(err) {}
};
class HipnucFrame_NotCompleted_Exception : public HipnucFrame_Exception {
 public:
  explicit HipnucFrame_NotCompleted_Exception(const std::string& err = "IMU: No full frame received")
      : HipnucFrame_Exception(err) {}
};
class HipnucFrame_ErrorFrame_Exception : public HipnucFrame_Exception {
 public:
  explicit HipnucFrame_ErrorFrame_Exception(const std::string& err = "IMU: Error frame") : HipnucFrame_Exception(err) {}
};

// A packet that cannot be decoded: shorter than its fields, or a magnetic value that is no
// whole number (NaN, infinite, beyond 64 bits). Not a frame exception: the frame was whole.
class HipnucPacketError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---- framing ---------------------------------------------------------------------------

inline constexpr std::uint8_t FRAME_HEADER_1 = 0x5A;
inline constexpr std::uint8_t FRAME_HEADER_2 = 0xA5;
inline constexpr std::size_t FRAME_HEADER_LENGTH = 6;
inline constexpr std::size_t FRAME_PAYLOAD_LIMIT = 1024;  // lengths from here on are error frames

// CRC-16/XMODEM (poly 0x1021, MSB first, no reflection, no final XOR) over `cal_len` bytes of
// `buffer` from `cal_pos`, continuing from `crc`. The range must lie inside the buffer.
std::uint16_t crc16_update(Bytes buffer, long cal_len, std::size_t cal_pos, std::uint32_t crc = 0);

enum class FrameStatus { COMPLETE, NOT_COMPLETED, ERROR_FRAME };
struct FrameCut {
  FrameStatus status = FrameStatus::NOT_COMPLETED;
  std::size_t header_pos = 0;  // COMPLETE and ERROR_FRAME: the frame's 0x5A
  std::size_t end_pos = 0;     // COMPLETE: the frame's last byte
};

// The first 5A A5 in `buffer`, or nullopt (also for a 5A that is the last byte).
std::optional<std::size_t> find_frame_header(Bytes buffer);
// The first complete frame: its positions, or why there is none.
FrameCut cut_frame(Bytes buffer);

// The protocol's names; they throw the frame exceptions above.
std::size_t find_frameheader(Bytes buffer_list);
std::size_t _get_frame_length(Bytes buffer_list, std::size_t header_pos);
void _verify_frame_length(Bytes buffer_list, std::size_t header_pos);
void _verify_frame_crc(Bytes buffer_list, std::size_t header_pos = 0);
std::pair<std::size_t, std::size_t> intercept_one_complete_frame(Bytes buffer_list);

// ---- packets ---------------------------------------------------------------------------

using PacketDecoder = Json (*)(Bytes data_section, std::optional<int> node_num);

struct DataPacketProperty {
  std::string type;
  int id_len = 1;
  int data_len = 0;
  PacketDecoder parse_method = nullptr;  // the row's "parse method"
  bool gw_data = false;
};

// The packet table, by tag, built on first use (0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xD1, 0x91,
// 0x62, 0x93, 0x63).
std::map<int, DataPacketProperty>& data_packet_properties();

Json _parse_data_packet_0x90(Bytes data_section, std::optional<int> node_num = {});
Json _parse_data_packet_0xA0(Bytes data_section, std::optional<int> node_num = {});
Json _parse_data_packet_0xB0(Bytes data_section, std::optional<int> node_num = {});
Json _parse_data_packet_0xC0(Bytes data_section, std::optional<int> node_num = {});
Json _parse_data_packet_0xD0(Bytes data_section, std::optional<int> node_num = {});
Json _parse_data_packet_0xD1(Bytes data_section, std::optional<int> node_num = {});
Json _parse_data_packet_0x91(Bytes data_section, std::optional<int> node_num = {});
Json _parse_data_packet_0x93(Bytes data_section, std::optional<int> node_num = {});
Json _parse_data_packet_0x62(Bytes data_section, std::optional<int> node_num = {});
Json _parse_data_packet_0x63(Bytes data_section, std::optional<int> node_num = {});

// The packet types merged into a frame record: type name -> switch.
using ReportSwitches = std::map<std::string, bool, std::less<>>;
// The switches of the IMU readers: everything but "mag" and the two raw types.
const ReportSwitches& reader_report_switches();

// ---- module state ----------------------------------------------------------------------

struct ProtocolState {
  std::atomic<long long> SamplesReceived{0};
  std::atomic<long long> prevSamplesReceived{0};
  std::atomic<long long> SampleRate{0};
  std::atomic<bool> sample_rate_alive_flag{true};
  std::atomic<int> module_node_num{0};
  std::atomic<int> rel_node_num{0};
};
ProtocolState& protocol_state();

// ---- extraction ------------------------------------------------------------------------

// A bounded first-in, first-out queue of frame records, safe between threads. When full, a
// put drops the oldest record and counts it, so a reader that falls behind sends the newest
// values instead of ever older ones.
class FrameRecordQueue {
 public:
  static constexpr std::size_t DEFAULT_CAPACITY = 16;
  explicit FrameRecordQueue(std::size_t capacity = DEFAULT_CAPACITY) : capacity_(capacity == 0 ? 1 : capacity) {}

  void put(Json record);
  bool empty() const;
  std::size_t size() const;
  // The oldest record, waiting at most `timeout` for one.
  std::optional<Json> get(std::chrono::nanoseconds timeout = std::chrono::nanoseconds(0));
  std::uint64_t dropped() const;

 private:
  std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Json> records_;
  std::uint64_t dropped_ = 0;
};

struct ExtractResult {
  std::optional<Json> record;  // the frame record, or
  std::string error;           // why the frame could not be decoded
};

// Walks one frame (header included) and merges the selected packets into one record.
// Counts the frame; without `report_datatype` the first known packet fails.
ExtractResult extract_frame_record(Bytes frame_list, const ReportSwitches* report_datatype);

// The protocol's name: puts the record on `inf_fifo`; throws HipnucPacketError (or
// std::invalid_argument without switches) when the frame cannot be decoded.
void extraction_information_from_frame(Bytes frame_list, FrameRecordQueue& inf_fifo,
                                       const ReportSwitches* report_datatype);

// ---- frame-rate report -----------------------------------------------------------------

// The one-shot timer of the frame-rate report: `arm` schedules one call of the report
// after the delay; each report arms the next while the report is alive.
class SampleRateTimer {
 public:
  using Writer = std::function<void(const std::string& line)>;
  explicit SampleRateTimer(std::chrono::nanoseconds delay = std::chrono::seconds(1), Writer writer = {});
  ~SampleRateTimer();
  SampleRateTimer(const SampleRateTimer&) = delete;
  SampleRateTimer& operator=(const SampleRateTimer&) = delete;

  void arm();
  void write(const std::string& line);

 private:
  void run(std::stop_token stop);
  std::chrono::nanoseconds delay_;
  Writer writer_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  int armed_ = 0;
  std::jthread thread_;
};

// One report: "每秒幀率： <rate> <local time with microseconds>", then the next one armed on
// `sample_timer` while the report is alive.
void sample_rate_timer_cb(SampleRateTimer& sample_timer);
void sample_rate_timer_close();

}  // namespace tarvic_core::hipnuc
