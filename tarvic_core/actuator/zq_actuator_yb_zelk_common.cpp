/*
 * Renders an error report in the form the drivers print: a plain number, a bracketed list of
 * quoted names, or a parenthesized triple.
 */
#include "tarvic_core/actuator/zq_actuator_yb_zelk_common.hpp"

#include <fmt/format.h>

namespace tarvic_core {

std::string yb_zelk_error_value_text(const ActuatorErrorValue& value) {
  if (const auto* code = std::get_if<long long>(&value)) return std::to_string(*code);
  if (const auto* names = std::get_if<std::vector<std::string>>(&value)) {
    std::string text = "[";
    for (std::size_t i = 0; i < names->size(); ++i) text += fmt::format("{}'{}'", i ? ", " : "", (*names)[i]);
    return text + "]";
  }
  const auto& triple = std::get<ActuatorErrorTriple>(value);
  // An empty entry prints None, so a partial report still shows three slots, for example (3, None,
  // 0).
  auto entry = [](const std::optional<long long>& e) { return e ? std::to_string(*e) : std::string("None"); };
  return fmt::format("({}, {}, {})", entry(triple[0]), entry(triple[1]), entry(triple[2]));
}

}  // namespace tarvic_core
