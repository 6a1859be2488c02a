#pragma once
// Keeping pass phrases out of log lines. The JSON of the devices carries a network pass phrase
// in members named "password"; a line that shows a request, a reply or a datagram shows it
// through here, so no spelling of the name (escaped, nested, repeated) lets the value through.
#include <string>
#include <string_view>

#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core {

// `text` as a log line may show it. A JSON text keeps its form and only the value of every
// member named "password" becomes `mask`, wherever and however often the name stands and
// however its letters are escaped. A text that is no JSON (cut, broken, any junk) is judged
// first and shows none of its values: the value after every quoted name and colon becomes
// `mask`, so a half-read reply cannot leak what a parser would not see.
std::string mask_pass_phrase(std::string_view text, std::string_view mask);

// Whether a JSON value holds a member named "password" at any depth.
bool holds_pass_phrase(const Json& value);

}  // namespace tarvic_core
