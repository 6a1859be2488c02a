#pragma once
// Hand: the interface both dexterous-hand drivers implement (InspireHand, DexHand). It holds
// the hand's address, its two ports and the object's own socket, and declares the twenty
// operations of a hand driver. Here each does nothing and answers no result (an empty
// `result`); a driver overrides those its hand offers. Where a driver needs other
// parameters (DexHand's finger id, InspireHand's decoding selector) it adds its own
// overloads beside these and still overrides the interface's form, so a program that drives
// a hand through `Hand&` reaches every operation the hand offers.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvic_core/hardware/zq/zq_pnx_predefine.hpp"
#include "tarvic_core/hardware/zq/zq_pnx_socket.hpp"

namespace tarvic_core::pnx {

// What a reader answers: SUCCESS with the values in the hand's order, FAIL with none; an
// empty result where the hand does nothing for the operation.
struct HandValues {
  std::optional<FunctionResult> result;
  std::vector<double> values;
};

// The reply of one request: SUCCESS with the reply's bytes, FAIL without. A hand whose replies
// are register frames (InspireHand) also gives their data decoded in `values`.
struct HandMessage {
  std::optional<FunctionResult> result;
  std::optional<std::string> reply;
  std::optional<std::vector<int>> values;
};

// The address of the hand that answered a query: SUCCESS with it, FAIL without.
struct HandAddress {
  std::optional<FunctionResult> result;
  std::optional<net::Endpoint> address;
};

// The bytes of a request, or why the arguments could not be encoded (nothing is sent then).
struct EncodedFrame {
  std::string bytes;
  std::string error;
  bool ok() const { return error.empty(); }
};

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

struct HandArgs {
  std::string ip;                       // the hand's IPv4 address
  int ctrl_port = PNXPort::PORT_CTRL;
  int comm_port = PNXPort::PORT_COMM;
  double timeout = 0.1;                 // receive time-out of the object's socket, seconds
};

class Hand {
 public:
  explicit Hand(HandArgs args);
  virtual ~Hand() = default;
  Hand(const Hand&) = delete;
  Hand& operator=(const Hand&) = delete;

  virtual std::optional<FunctionResult> send_messages(std::string_view tx_messages, int port);
  virtual HandMessage get_messages(std::string_view tx_messages);
  virtual std::optional<FunctionResult> clean_error();
  virtual std::optional<FunctionResult> save_config_flash();
  virtual std::optional<FunctionResult> reset();
  virtual std::optional<FunctionResult> calibration();
  virtual std::optional<FunctionResult> set_ip(const std::string& ip);
  virtual HandAddress get_ip();
  virtual std::optional<FunctionResult> set_current_limit(const std::vector<double>& current_limit);
  virtual std::optional<FunctionResult> set_force_limit(const std::vector<double>& force_limit);
  virtual std::optional<FunctionResult> set_speed(const std::vector<double>& speed);
  virtual std::optional<FunctionResult> set_pos(const std::vector<double>& pos);
  virtual std::optional<FunctionResult> set_angle(const std::vector<double>& angle);
  virtual HandValues get_pos();
  virtual HandValues get_angle();
  virtual HandValues get_force();
  virtual HandValues get_current();
  virtual HandValues get_error_code();
  virtual HandValues get_status();
  virtual HandValues get_temperature();

  int ctrl_port;
  int comm_port;
  std::string ip;
  PNXSocket s;
};

}  // namespace tarvic_core::pnx
