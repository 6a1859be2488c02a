#pragma once
// InspireHand: the Inspire six-actuator hand, a register device reached with little-endian
// request frames on its control port (2333), plus a JSON address change and an address query
// on its communication port (2334). Every six-value list is in the hand's register order,
// little finger first.
//
// An exchange empties the socket first and takes its reply only from the hand's address, so
// a late reply to an earlier request, or a datagram from another host, is never read as the
// answer. No failure is thrown: exchanges answer FAIL (readers without values) with one error
// line, an argument that cannot be encoded answers FAIL before anything is sent.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvic_core/hardware/zq/zq_pnx_base.hpp"

namespace tarvic_core::pnx {

namespace inspire {

// Register addresses of the operations.
struct Register {
  static constexpr std::uint16_t CLEAN_ERROR = 0x03EC;
  static constexpr std::uint16_t SAVE_CONFIG_FLASH = 0x03ED;
  static constexpr std::uint16_t RESET = 0x03EE;
  static constexpr std::uint16_t CALIBRATION = 0x03F1;
  static constexpr std::uint16_t CURRENT_LIMIT = 0x03FC;
  static constexpr std::uint16_t DEFAULT_SPEED = 0x0408;
  static constexpr std::uint16_t DEFAULT_FORCE = 0x0414;
  static constexpr std::uint16_t POS_SET = 0x05C2;
  static constexpr std::uint16_t ANGLE_SET = 0x05CE;
  static constexpr std::uint16_t FORCE_SET = 0x05DA;
  static constexpr std::uint16_t SPEED_SET = 0x05F2;
  static constexpr std::uint16_t POS_ACT = 0x05FE;
  static constexpr std::uint16_t ANGLE_ACT = 0x060A;
  static constexpr std::uint16_t FORCE_ACT = 0x062E;
  static constexpr std::uint16_t CURRENT = 0x063A;
  static constexpr std::uint16_t ERROR_CODE = 0x0646;
  static constexpr std::uint16_t STATUS = 0x064C;
  static constexpr std::uint16_t TEMP = 0x0652;
};

// The low byte of the sum of `bytes`.
std::uint8_t checksum(std::string_view bytes);
// The first six values, each truncated toward zero, as signed 16-bit little-endian values.
EncodedFrame pack_six_int16(const std::vector<double>& values);
// The data of a reply by selector: "6short" signed 16-bit little-endian values at offsets
// 7, 9, ...; "6byte" unsigned bytes at 7, 8, ...; below the last byte (the checksum).
// Empty for any other selector.
std::optional<std::vector<int>> decode(std::string_view reply, std::string_view type);

}  // namespace inspire

class InspireHand : public Hand {
 public:
  explicit InspireHand(std::string ip, double timeout = 0.1);

  // One write exchange on the control port: SUCCESS when the reply repeats the request's
  // command and register low byte.
  FunctionResult send_messages(std::string_view tx_messages);
  // The interface's form: the same exchange when `port` is the control port. The hand takes
  // register frames there only, so any other port answers FAIL with an error line and
  // nothing is sent.
  std::optional<FunctionResult> send_messages(std::string_view tx_messages, int port) override;
  // One read exchange on the control port, its data decoded by `type` ("6short", "6byte"):
  // SUCCESS with the reply and its `values`, FAIL with neither.
  HandMessage get_messages(std::string_view tx_messages, std::string_view type);
  // The same with the default decoding, "6short".
  HandMessage get_messages(std::string_view tx_messages) override;

  // Asks the hand to take the static address `ip`: SUCCESS when it answers status "OK", an
  // empty result for any other status, FAIL when no readable answer came or the request could
  // not be sent.
  std::optional<FunctionResult> set_ip(const std::string& ip) override;
  // Asks "get ip" on the communication port from local port 2334 on all interfaces and
  // answers the address of the first hand that replies.
  HandAddress get_ip() override;
  // The same, with the local port bound on `bind_address` (tests bind a loopback address).
  HandAddress get_ip(std::string_view bind_address);

  std::optional<FunctionResult> clean_error() override;
  std::optional<FunctionResult> save_config_flash() override;
  std::optional<FunctionResult> reset() override;
  std::optional<FunctionResult> calibration() override;
  std::optional<FunctionResult> set_current_limit(const std::vector<double>& current_limit) override;
  FunctionResult set_default_speed(const std::vector<double>& default_speed);
  FunctionResult set_default_force(const std::vector<double>& default_force);
  std::optional<FunctionResult> set_pos(const std::vector<double>& pos) override;
  std::optional<FunctionResult> set_angle(const std::vector<double>& angle) override;
  std::optional<FunctionResult> set_force_limit(const std::vector<double>& force) override;
  std::optional<FunctionResult> set_speed(const std::vector<double>& speed) override;
  HandValues get_pos() override;
  HandValues get_angle() override;
  HandValues get_force() override;
  HandValues get_current() override;
  HandValues get_error_code() override;
  HandValues get_status() override;
  HandValues get_temperature() override;

  // Request frames, from this object's head, identifier and command fields.
  std::string request_frame(std::uint8_t command, std::uint16_t reg, std::string_view data) const;
  std::string read_frame(std::uint16_t reg, std::uint8_t count) const;
  std::string command_frame(std::uint16_t reg) const;

  std::uint8_t kSend_Frame_Head1 = 0xEB;
  std::uint8_t kSend_Frame_Head2 = 0x90;
  std::uint8_t ID = 1;
  std::uint8_t kRcv_Frame_Head1 = 0x90;
  std::uint8_t kRcv_Frame_Head2 = 0xEB;
  std::uint8_t kCmd_Handg3_Read = 0x11;
  std::uint8_t kCmd_Handg3_Write = 0x12;

 private:
  struct Exchange {
    bool ok = false;
    std::string reply;
    std::string reason;
  };
  Exchange exchange(std::string_view tx_messages);
  FunctionResult write_command(std::uint16_t reg);
  FunctionResult write_six(std::string_view operation, std::uint16_t reg, const std::vector<double>& values);
  HandValues read_six(std::uint16_t reg, std::uint8_t count, std::string_view type);
};

}  // namespace tarvic_core::pnx
