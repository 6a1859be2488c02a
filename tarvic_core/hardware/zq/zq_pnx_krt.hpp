#pragma once
// DexHand: this system's own six-motor hand. Status queries are one byte on the
// communication port (2334) with ASCII replies of space-terminated numbers; configuration
// codes 33 to 38 go to the same port; motion and tuning commands are big-endian float32
// frames on the control port (2333) that get no reply; discovery broadcasts "broadcast" and
// reads JSON answers. Every six-value list is in finger order: index, middle, ring, little,
// thumb-1, thumb-2 (finger ids 1 to 6).
//
// Failures are results, never exceptions: an argument that cannot be encoded answers FAIL
// with an error line and sends nothing; a failed or malformed reply answers FAIL with an
// empty list. A query empties the socket first and takes its reply only from the hand's
// address.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvic_core/hardware/zq/zq_pnx_base.hpp"

namespace tarvic_core::pnx {

namespace krt {

// One-byte status queries on the communication port.
struct QueryCode {
  static constexpr std::uint8_t CNT = 1;
  static constexpr std::uint8_t ANGLE = 2;
  static constexpr std::uint8_t VELOCITY = 3;
  static constexpr std::uint8_t CURRENT = 4;
  static constexpr std::uint8_t STATUS = 5;
  static constexpr std::uint8_t ERROR_CODE = 6;
  static constexpr std::uint8_t POS_PID = 8;
  static constexpr std::uint8_t VELOCITY_PID = 9;
  static constexpr std::uint8_t CURRENT_PID = 10;
  static constexpr std::uint8_t POS_LIMITED = 11;
  static constexpr std::uint8_t VELOCITY_LIMITED = 12;
  static constexpr std::uint8_t CURRENT_LIMITED = 13;
  static constexpr std::uint8_t FIRMWARE_VERSION = 14;
};

// Configuration codes on the communication port.
struct ConfigCode {
  static constexpr std::uint8_t SET_HAND = 33;
  static constexpr std::uint8_t SET_TYPE = 34;
  static constexpr std::uint8_t SET_IP = 35;
  static constexpr std::uint8_t SET_MAC = 36;
  static constexpr std::uint8_t SET_SN = 37;
  static constexpr std::uint8_t RESET = 38;
};

// Command codes of the control port (a code space of its own).
struct ControlCode {
  static constexpr std::uint8_t CALIBRATION = 0x01;
  static constexpr std::uint8_t ANGLE = 0x02;
  static constexpr std::uint8_t VELOCITY = 0x03;
  static constexpr std::uint8_t CURRENT = 0x04;
  static constexpr std::uint8_t POS_PID = 0x05;
  static constexpr std::uint8_t VELOCITY_PID = 0x06;
  static constexpr std::uint8_t CURRENT_PID = 0x07;
  static constexpr std::uint8_t POS_LIMIT = 0x08;
  static constexpr std::uint8_t VELOCITY_LIMIT = 0x09;
  static constexpr std::uint8_t CURRENT_LIMIT = 0x0A;
  static constexpr std::uint8_t RESET_PID_DEFAULT = 0x0B;
  static constexpr std::uint8_t ANGLE_ALL = 0x11;
  static constexpr std::uint8_t VELOCITY_ALL = 0x12;
  static constexpr std::uint8_t CURRENT_ALL = 0x13;
  static constexpr std::uint8_t PWM = 0x14;
  static constexpr std::uint8_t FORCE = 0x15;
  static constexpr std::uint8_t PD_CONTROL = 0x21;
  static constexpr std::uint8_t CLEAN_ERROR = 0xF1;
};

// The hand models that answer discovery.
inline constexpr std::string_view kModelRight = "KRT-6R";
inline constexpr std::string_view kModelLeft = "KRT-6L";
inline constexpr std::string_view kDiscoveryRequest = "broadcast";
inline constexpr std::string_view kDefaultBroadcastAddress = "192.168.137.255";

// `value` as a big-endian IEEE-754 single (nearest value); a finite value beyond the single
// range cannot be encoded. Infinities and NaN are encoded as they are.
EncodedFrame float32_be(double value);
// A finger id as its frame byte: truncated toward zero (`truncate`), or required to be a
// whole number; 0 to 255 either way.
EncodedFrame finger_byte(double id, bool truncate);
// A control frame: 1, `code`, 0, the finger byte, then the first `count` values as float32.
EncodedFrame control_frame(std::uint8_t code, std::uint8_t finger, const std::vector<double>& values,
                           std::size_t count);

// The numbers of a reply, each followed by exactly one space; what follows the last space is
// ignored. A token that is not exactly one number fails with its reason (nothing is taken).
template <class T>
struct NumberList {
  FunctionResult result = FunctionResult::SUCCESS;
  std::vector<T> values;
  std::string error;
};
NumberList<std::int64_t> string2int(const std::optional<std::string>& val);
NumberList<double> string2float(const std::optional<std::string>& val);

// Configuration datagrams. dotted_datagram reads four dotted base-10 parts, each 0 to 255
// (blanks around a part and a sign are accepted, leading zeros are decimal).
EncodedFrame dotted_datagram(std::uint8_t code, std::string_view text);
EncodedFrame name_datagram(std::string_view name);
EncodedFrame type_datagram(std::string_view type);

}  // namespace krt

// An integer reader (encoder counts): SUCCESS with the values, FAIL with none.
struct HandCounts {
  FunctionResult result = FunctionResult::FAIL;
  std::vector<std::int64_t> values;
};

class DexHand : public Hand {
 public:
  explicit DexHand(std::string ip, double timeout = 0.1);

  // Sends one datagram to the hand's `port`; SUCCESS when it left whole. Reads nothing.
  std::optional<FunctionResult> send_messages(std::string_view tx_messages, int port) override;
  // Sends one request to the communication port and answers the hand's reply.
  HandMessage get_messages(std::string_view tx_messages) override;
  static krt::NumberList<std::int64_t> string2int(const std::optional<std::string>& val) {
    return krt::string2int(val);
  }
  static krt::NumberList<double> string2float(const std::optional<std::string>& val) {
    return krt::string2float(val);
  }

  HandCounts get_cnt();
  HandValues get_angle() override;
  HandValues get_current() override;
  HandValues get_velocity();
  HandValues get_error_code() override;
  HandValues get_status() override;
  HandValues get_pos_limited();
  HandValues get_velocity_limited();
  HandValues get_current_limited();
  // Broadcasts "broadcast" to 192.168.137.255 and answers the first hand that replies.
  HandAddress get_ip() override;
  // The same on another broadcast address (tests use the loopback one).
  HandAddress get_ip(std::string_view broadcast_address);
  HandMessage get_firmware_version();
  HandValues get_pos_pid();
  HandValues get_velocity_pid();
  HandValues get_current_pid();

  FunctionResult set_hand(std::string_view name);
  FunctionResult set_type(std::string_view type = "right");
  std::optional<FunctionResult> set_ip(const std::string& ip) override;
  FunctionResult set_mac(std::string_view mac);
  FunctionResult set_SN(std::string_view sn);
  std::optional<FunctionResult> reset() override;

  std::optional<FunctionResult> calibration() override;
  FunctionResult reset_pid_default();
  // One finger (id 1 to 6, truncated) with one value, or all six (id 0) with six values.
  FunctionResult set_angle(double id, double angle);
  FunctionResult set_angle(double id, const std::vector<double>& angle);
  // The interface's form: all six fingers (id 0).
  std::optional<FunctionResult> set_angle(const std::vector<double>& angle) override;
  FunctionResult set_velocity(double id, double velocity);
  FunctionResult set_velocity(double id, const std::vector<double>& velocity);
  FunctionResult set_current(double id, double current);
  FunctionResult set_current(double id, const std::vector<double>& current);
  FunctionResult set_pos_pid(double id, const std::vector<double>& pid);
  FunctionResult set_velocity_pid(double id, const std::vector<double>& pid);
  FunctionResult set_current_pid(double id, const std::vector<double>& pid);
  FunctionResult set_pos_limit(double id, const std::vector<double>& limit);
  FunctionResult set_velocity_limit(double id, double limit);
  FunctionResult set_current_limit(double id, double limit);
  // The interface's form: the limits of the six fingers in finger order, one frame per finger
  // (ids 1 to 6). Fewer than six values send nothing (FAIL, logged); SUCCESS when all six
  // frames went out.
  std::optional<FunctionResult> set_current_limit(const std::vector<double>& current_limit) override;
  FunctionResult set_pwm(const std::vector<double>& target);
  FunctionResult set_force(const std::vector<double>& force);
  FunctionResult set_pd_control(double id, double target, double w);
  std::optional<FunctionResult> clean_error() override;

 private:
  HandValues query_floats(std::string_view operation, std::uint8_t code);
  FunctionResult send_control(std::string_view operation, const EncodedFrame& frame);
  FunctionResult send_config(const EncodedFrame& frame);
  FunctionResult send_dotted(std::uint8_t code, std::string_view text);
  FunctionResult one_or_all(std::string_view operation, std::uint8_t one_code, double id, double value);
  FunctionResult one_or_all(std::string_view operation, std::uint8_t all_code, double id,
                            const std::vector<double>& values);
  FunctionResult tuning(std::string_view operation, std::uint8_t code, double id, const std::vector<double>& values,
                        std::size_t count);
};

}  // namespace tarvic_core::pnx
