#include "tarvic_core/config/zq_config_yaml.hpp"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <regex>
#include <stdexcept>

#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core {

namespace {

bool one_of(std::string_view text, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), text) != words.end();
}

std::string without_underscores(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != '_') out += c;
  }
  return out;
}

// The base-60 value of "a:b:...:<last_part>": `text` holds the parts before the last.
template <class Number>
Number base60(const std::string& text, Number last_part) {
  Number value = 0;
  std::size_t start = 0;
  for (std::size_t colon = text.find(':'); colon != std::string::npos; colon = text.find(':', start)) {
    value = value * 60 + static_cast<Number>(std::stoll(text.substr(start, colon - start)));
    start = colon + 1;
  }
  value = value * 60 + static_cast<Number>(std::stoll(text.substr(start)));
  return value * 60 + last_part;
}

std::optional<Json> yaml_int(std::string_view text) {
  static const std::regex pattern(
      "[-+]?(0b[0-1_]+|0[0-7_]+|0|[1-9][0-9_]*|0x[0-9a-fA-F_]+|[1-9][0-9_]*(:[0-5]?[0-9])+)");
  if (!std::regex_match(text.begin(), text.end(), pattern)) return std::nullopt;
  std::string digits = without_underscores(text);
  bool negative = digits[0] == '-';
  if (digits[0] == '-' || digits[0] == '+') digits.erase(0, 1);
  int base = 10;
  if (digits.starts_with("0b")) {
    base = 2, digits.erase(0, 2);
  } else if (digits.starts_with("0x")) {
    base = 16, digits.erase(0, 2);
  } else if (digits.size() > 1 && digits[0] == '0') {
    base = 8;
  }
  if (digits.empty()) return std::nullopt;  // "0x_": no digits at all
  std::uint64_t magnitude = 0;
  if (digits.find(':') != std::string::npos) {
    std::size_t last = digits.rfind(':');
    magnitude = base60<std::uint64_t>(digits.substr(0, last), std::stoull(digits.substr(last + 1)));
  } else {
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    if (ec != std::errc()) {
      // Beyond 64 bits: keep the value as a real rather than fail on it.
      double approx = 0;
      for (char c : digits) approx = approx * base + std::stoi(std::string(1, c), nullptr, 16);
      return Json(negative ? -approx : approx);
    }
  }
  if (negative) {
    if (magnitude <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
      return Json(static_cast<std::int64_t>(0 - magnitude));
    }
    return Json(-static_cast<double>(magnitude));
  }
  if (magnitude <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return Json(static_cast<std::int64_t>(magnitude));
  }
  return Json(magnitude);
}

std::optional<Json> yaml_float(std::string_view text) {
  static const std::regex decimal("[-+]?([0-9][0-9_]*\\.[0-9_]*|\\.[0-9_]+)([eE][-+][0-9]+)?");
  static const std::regex sexagesimal("[-+]?[0-9][0-9_]*(:[0-5]?[0-9])+\\.[0-9_]*");
  static const std::regex infinity("[-+]?\\.(inf|Inf|INF)");
  static const std::regex not_a_number("\\.(nan|NaN|NAN)");
  auto matches = [&](const std::regex& re) { return std::regex_match(text.begin(), text.end(), re); };
  const double sign = text.starts_with('-') ? -1.0 : 1.0;
  if (matches(infinity)) return Json(sign * std::numeric_limits<double>::infinity());
  if (matches(not_a_number)) return Json(std::numeric_limits<double>::quiet_NaN());
  const bool is_decimal = matches(decimal);
  if (!is_decimal && !matches(sexagesimal)) return std::nullopt;
  std::string digits = without_underscores(text);
  if (digits[0] == '-' || digits[0] == '+') digits.erase(0, 1);
  double value = 0;
  if (is_decimal) {
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
  } else {
    std::size_t last = digits.rfind(':');
    double seconds = 0;
    std::string tail = digits.substr(last + 1);
    std::from_chars(tail.data(), tail.data() + tail.size(), seconds);
    value = base60<double>(digits.substr(0, last), seconds);
  }
  return Json(sign * value);
}

const std::string kTagPrefix = "tag:yaml.org,2002:";

Json scalar_value(const YAML::Node& node) {
  const std::string& tag = node.Tag();
  const std::string& text = node.Scalar();
  if (tag == "?" || tag.empty()) return yaml_plain_scalar(text);
  if (tag == "!" || tag == kTagPrefix + "str") return Json(text);
  if (tag == kTagPrefix + "null") return Json(nullptr);
  std::optional<Json> typed;
  if (tag == kTagPrefix + "int") typed = yaml_int(text);
  if (tag == kTagPrefix + "float") typed = yaml_float(text) ? yaml_float(text) : yaml_int(text);
  if (tag == kTagPrefix + "bool") {
    Json plain = yaml_plain_scalar(text);
    if (plain.is_boolean()) typed = plain;
  }
  if (typed) {
    if (tag == kTagPrefix + "float" && typed->is_number_integer()) return Json(typed->get<double>());
    return *typed;
  }
  const YAML::Mark mark = node.Mark();
  throw std::runtime_error("could not read the value " + py_repr(text) + " with the tag '" + tag + "' (line " +
                           std::to_string(mark.line + 1) + ")");
}

Json node_value(const YAML::Node& node) {
  switch (node.Type()) {
    case YAML::NodeType::Null:
      // A quoted empty or "~" text is a text, not null.
      if (node.Tag() == "!") return Json(node.Scalar());
      return Json(nullptr);
    case YAML::NodeType::Scalar: return scalar_value(node);
    case YAML::NodeType::Sequence: {
      Json list = Json::array();
      for (const auto& item : node) list.push_back(node_value(item));
      return list;
    }
    case YAML::NodeType::Map: {
      Json mapping = Json::object();
      for (const auto& entry : node) {
        if (!entry.first.IsScalar() && !entry.first.IsNull()) {
          throw std::runtime_error("a mapping key must be a plain value (line " +
                                   std::to_string(entry.first.Mark().line + 1) + ")");
        }
        mapping[entry.first.IsNull() ? std::string("null") : entry.first.Scalar()] = node_value(entry.second);
      }
      return mapping;
    }
    default: return Json(nullptr);
  }
}

// ---- writing -----------------------------------------------------------------------

bool yaml_printable(unsigned char c) { return c >= 0x20 && c != 0x7F; }

std::string quoted_double(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (yaml_printable(c)) {
          out += ch;
        } else {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
          out += buffer;
        }
    }
  }
  return out + "\"";
}

std::string text_scalar(std::string_view text) {
  if (std::any_of(text.begin(), text.end(), [](char c) { return !yaml_printable(static_cast<unsigned char>(c)); })) {
    return quoted_double(text);
  }
  const bool plain = !text.empty() && yaml_plain_scalar(text).is_string() && text.front() != ' ' &&
                     text.back() != ' ' && std::string_view("-?:,[]{}#&*!|>'\"%@`").find(text.front()) ==
                                               std::string_view::npos &&
                     text.find(": ") == std::string_view::npos && text.find(" #") == std::string_view::npos &&
                     text.back() != ':';
  if (plain) return std::string(text);
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

std::string scalar_text(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return value.get<bool>() ? "true" : "false";
    case Json::value_t::number_float: {
      double v = value.get<double>();
      if (std::isnan(v)) return ".nan";
      if (std::isinf(v)) return v > 0 ? ".inf" : "-.inf";
      std::string text = py_repr(v);
      // A real must read back as a real: 1e-05 has no point, so it becomes 1.0e-05.
      if (text.find('.') == std::string::npos) {
        std::size_t e = text.find('e');
        if (e != std::string::npos) text.insert(e, ".0");
      }
      return text;
    }
    case Json::value_t::string: return text_scalar(value.get_ref<const std::string&>());
    case Json::value_t::object: return "{}";
    case Json::value_t::array: return "[]";
    default: return value.dump();
  }
}

bool is_block(const Json& value) { return (value.is_object() || value.is_array()) && !value.empty(); }

void write_block(const Json& value, int level, int indent, std::string& out);

// A sequence item: "- scalar", or a nested block whose first line starts after "-".
void write_item(const Json& item, int level, int indent, std::string& out) {
  const std::string pad(static_cast<std::size_t>(level), ' ');
  if (!is_block(item)) {
    out += pad + "- " + scalar_text(item) + "\n";
    return;
  }
  std::string nested;
  write_block(item, level + indent, indent, nested);
  nested[static_cast<std::size_t>(level)] = '-';
  out += nested;
}

void write_block(const Json& value, int level, int indent, std::string& out) {
  const std::string pad(static_cast<std::size_t>(level), ' ');
  if (value.is_array()) {
    for (const auto& item : value) write_item(item, level, indent, out);
    return;
  }
  for (const auto& [key, item] : value.items()) {
    out += pad + text_scalar(key) + ":";
    if (config_key_is_secret(key)) {
      out += " '***'\n";
    } else if (item.is_object() && !item.empty()) {
      out += "\n";
      write_block(item, level + indent, indent, out);
    } else if (item.is_array() && !item.empty()) {
      out += "\n";
      write_block(item, level, indent, out);
    } else {
      out += " " + scalar_text(item) + "\n";
    }
  }
}

}  // namespace

Json yaml_plain_scalar(std::string_view text) {
  if (one_of(text, {"", "~", "null", "Null", "NULL"})) return Json(nullptr);
  if (one_of(text, {"true", "True", "TRUE", "yes", "Yes", "YES", "on", "On", "ON"})) return Json(true);
  if (one_of(text, {"false", "False", "FALSE", "no", "No", "NO", "off", "Off", "OFF"})) return Json(false);
  if (auto number = yaml_int(text)) return *number;
  if (auto number = yaml_float(text)) return *number;
  return Json(std::string(text));
}

Json yaml_parse(const std::string& text) {
  std::vector<YAML::Node> documents;
  try {
    documents = YAML::LoadAll(text);
  } catch (const YAML::Exception& e) {
    throw std::runtime_error(e.what());
  }
  if (documents.size() > 1) throw std::runtime_error("expected a single document in the stream, found more");
  if (documents.empty()) return Json(nullptr);
  return node_value(documents.front());
}

std::string yaml_block_text(const Json& value, int indent) {
  if (!is_block(value)) return scalar_text(value) + "\n";
  std::string out;
  write_block(value, 0, indent, out);
  return out;
}

bool config_key_is_secret(std::string_view key) {
  std::string lower(key);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find("password") != std::string::npos || lower.find("secret") != std::string::npos;
}

}  // namespace tarvic_core
