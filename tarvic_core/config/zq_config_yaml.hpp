#pragma once
// YAML for the configuration: reading a document with YAML 1.1 typing of plain scalars
// (as robot configuration files are written: `on`, `yes`, `0x1F`, `.inf` ...), and
// writing a dictionary back as block-style YAML text for the log.
#include <string>
#include <string_view>

#include "tarvic_core/config/zq_config.hpp"

namespace tarvic_core {

// The value of a plain (unquoted) scalar under YAML 1.1: null for "", "~" and the
// forms of null; a boolean for true/false/yes/no/on/off in lower, capitalised or upper
// case; an integer for decimal, 0b binary, 0-prefixed octal, 0x hexadecimal and
// base-60 forms (underscores allowed); a real for forms with a point, .inf and .nan;
// else the text itself.
Json yaml_plain_scalar(std::string_view text);

// Parses YAML text holding at most one document. No document, or an empty one, gives
// null. Quoted scalars stay texts; mappings keep their order. Throws std::runtime_error
// with a description on a syntax error, a second document, an unknown tag or a key
// that is not a scalar.
Json yaml_parse(const std::string& text);

// Block-style YAML text of `value`: keys in the dictionary's order, every nesting level
// indented by `indent` spaces, sequences under a key written at the key's indentation.
// The value of every key whose name contains "password" or "secret" (in any case) is
// written as '***'. The text ends with a line feed.
std::string yaml_block_text(const Json& value, int indent = 4);

// Whether a configuration key names a value that must never be shown.
bool config_key_is_secret(std::string_view key);

}  // namespace tarvic_core
