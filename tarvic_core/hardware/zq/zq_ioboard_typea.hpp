#pragma once
// The IO board type A: JSON requests over UDP to the board's port 2335 from one unbound socket
// of the module (2 s time-out, broadcast allowed), one reply datagram each. Diagnostics are
// printed lines on standard output. A reply counts only from the asked board (any source
// port; a request to 255.255.255.255 takes the first answer), and datagrams queued before a
// request are dropped. One exchange at a time holds the socket. Reply values are kept as the
// board sent them (JSON); an absent member stays apart from a null one.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "tarvic_core/predefine/zq_function_result.hpp"
#include "tarvic_core/tools/zq_tools_pytext.hpp"
#include "tarvic_core/tools/zq_tools_socket.hpp"

namespace tarvic_core::zq_ioboard_typea {

inline constexpr int PORT_io = 2335;
inline constexpr std::chrono::milliseconds DEFAULT_TIMEOUT{2000};

// Only Linux is built: the board socket is never bound to the board port.
bool isWindows();

// The wait for a reply; tests shorten it. Gives back the one set before.
std::chrono::milliseconds set_timeout(std::chrono::milliseconds timeout);

// ---- information reads ------------------------------------------------------------------

struct IoBoardInfo {
  std::string address;  // the replying board
  Json system_state;
  Json emergency_state;
  Json voltage_value;
  Json voltage_value_precent;
  Json robot_charging_level;
  Json robot_charging_state;
};
// SUCCESS with the board's values (defaults true, false, 37.0, 0, 3, 1 for absent members),
// FAIL for a status other than "OK" or a reply that cannot be read, TIMEOUT for no reply.
// Prints nothing but failures of the exchange.
struct InfoResult {
  FunctionResult result = FunctionResult::FAIL;
  std::optional<IoBoardInfo> info;
};
InfoResult getInfo(std::string_view server_ip);

// The sender and the whole reply text; no value on any failure.
struct RootReply {
  net::Endpoint address;
  std::string reply;
};
std::optional<RootReply> getRoot(std::string_view server_ip);

// ---- single-value reads: the member, or no value (absent member, failure) ------------------

std::optional<Json> getVoltage(std::string_view server_ip);
std::optional<Json> getBrakingVoltage(std::string_view server_ip);
std::optional<Json> getEmergencyState(std::string_view server_ip);
std::optional<Json> getSystemState(std::string_view server_ip);
std::optional<Json> getRelay5VState(std::string_view server_ip);
std::optional<Json> getRelay5VDuration(std::string_view server_ip);
std::optional<Json> getRelay38VState(std::string_view server_ip);
std::optional<Json> getOTAState(std::string_view server_ip);

// ---- commands -----------------------------------------------------------------------------

// The voltage is held within 26..56 (a value outside becomes the real bound); the reply's
// "braking_voltage_value", or no value. A voltage that is no number sends nothing.
std::optional<Json> setBrakingVoltage(std::string_view server_ip, const Json& braking_voltage = 48.0);
// The duration is held within 5000..15000 ms (a value outside becomes the integer bound); the
// reply's "relay_5v_duration", or no value. A duration that is no number sends nothing.
std::optional<Json> setRelay5VDuration(std::string_view server_ip, const Json& ms_value = 5000.0);

struct LedStripArgs {
  Json on_number = 17;
  Json color_type = "RGB";
  Json param_1 = 5;
  Json param_2 = 5;
  Json param_3 = 5;
};
// SUCCESS with the replying board and its "led_strip_state"; FAIL for a status other than
// "OK" or a reply that cannot be read; TIMEOUT for no reply.
struct LedResult {
  FunctionResult result = FunctionResult::FAIL;
  std::string address;
  std::optional<Json> led_strip_state;
};
LedResult setLEDStrip(std::string_view server_ip, const LedStripArgs& args = {});

// The reply's "ota_runing_state" / "reboot_state", or no value.
std::optional<Json> OTAupdate(std::string_view server_ip);
std::optional<Json> reboot(std::string_view server_ip);

}  // namespace tarvic_core::zq_ioboard_typea
