/*
 * Checks text for well-formed UTF-8 and gives the Hand interface its constructor and default
 * operations. Each default does nothing and answers an empty result, so a driver overrides only
 * the operations its hand offers.
 */
#include "tarvic_core/hardware/zq/zq_pnx_base.hpp"

namespace tarvic_core::pnx {

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3;
      code = lead & 0x07;
    } else {
      return false;
    }
    // The last continuation byte sits at i + extra, so a sequence cut off by the end fails: a lone
    // "\xC3" gives 0 + 1 >= 1.
    if (i + extra >= text.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // E0 80 80 decodes to 0 and is refused as overlong; F4 90 80 80 decodes to 0x110000 and is
    // refused as too large.
    if ((extra == 2 && code < 0x800) || (extra == 3 && code < 0x10000) || code > 0x10FFFF ||
        (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

// The socket is built from the member ip, which already holds the moved-in address because ip is
// declared before s and members initialize in declaration order.
Hand::Hand(HandArgs args)
    : ctrl_port(args.ctrl_port),
      comm_port(args.comm_port),
      ip(std::move(args.ip)),
      s(PNXSocketArgs{.server_ip = ip, .timeout_time = args.timeout}) {}

std::optional<FunctionResult> Hand::send_messages(std::string_view, int) { return std::nullopt; }
HandMessage Hand::get_messages(std::string_view) { return {}; }
std::optional<FunctionResult> Hand::clean_error() { return std::nullopt; }
std::optional<FunctionResult> Hand::save_config_flash() { return std::nullopt; }
std::optional<FunctionResult> Hand::reset() { return std::nullopt; }
std::optional<FunctionResult> Hand::calibration() { return std::nullopt; }
std::optional<FunctionResult> Hand::set_ip(const std::string&) { return std::nullopt; }
HandAddress Hand::get_ip() { return {}; }
std::optional<FunctionResult> Hand::set_current_limit(const std::vector<double>&) { return std::nullopt; }
std::optional<FunctionResult> Hand::set_force_limit(const std::vector<double>&) { return std::nullopt; }
std::optional<FunctionResult> Hand::set_speed(const std::vector<double>&) { return std::nullopt; }
std::optional<FunctionResult> Hand::set_pos(const std::vector<double>&) { return std::nullopt; }
std::optional<FunctionResult> Hand::set_angle(const std::vector<double>&) { return std::nullopt; }
HandValues Hand::get_pos() { return {}; }
HandValues Hand::get_angle() { return {}; }
HandValues Hand::get_force() { return {}; }
HandValues Hand::get_current() { return {}; }
HandValues Hand::get_error_code() { return {}; }
HandValues Hand::get_status() { return {}; }
HandValues Hand::get_temperature() { return {}; }

}  // namespace tarvic_core::pnx
