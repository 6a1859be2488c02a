/*
 * Turns YAML text into a Json value and writes Json back as block-style YAML. yaml_parse drives
 * yaml-cpp's event parser into JsonDocumentBuilder, which keeps a stack of open sequences and
 * mappings, records anchored values for later aliases and counts every value against a limit.
 * Scalars are typed by yaml_plain_scalar or by an explicit tag, following YAML 1.1 for null,
 * booleans, integers in several bases including base 60, and reals. On the writing side,
 * yaml_block_text uses write_block and write_item to emit nested blocks at a given indent. It
 * quotes text that would read back as another type and prints '***' for any key that
 * config_key_is_secret flags.
 */
#include "tarvic_core/config/zq_config_yaml.hpp"

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <regex>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <variant>
#include <vector>

#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core {

namespace {

bool one_of(std::string_view text, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), text) != words.end();
}

// YAML 1.1 allows underscores between digits, so "1_000" reads as 1000 once they are removed.
std::string without_underscores(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != '_') out += c;
  }
  return out;
}

// The integer of a base-60 form ("a:b:...:z", digits only) when it fits 64 bits, else its
// value as a real (YAML 1.1 integers have no bound; a real is the nearest this reader holds).
std::variant<std::uint64_t, double> base60_value(std::string_view text) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t exact = 0;
  bool fits = true;
  double approx = 0;
  std::uint64_t part = 0;
  double part_approx = 0;
  bool part_fits = true;
  // Each colon closes a part: the running value is multiplied by 60 and the part added. For
  // example, "1:30:15" gives (1*60+30)*60+15 = 5415.
  auto end_part = [&] {
    approx = approx * 60 + part_approx;
    // The exact value is given up as soon as any step would pass 2^64-1, while approx keeps going
    // so that a real result is still available.
    if (fits && (!part_fits || exact > (kMax - part) / 60)) fits = false;
    if (fits) exact = exact * 60 + part;
    part = 0, part_approx = 0, part_fits = true;
  };
  for (char c : text) {
    if (c == ':') {
      end_part();
      continue;
    }
    if (c < '0' || c > '9') continue;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    part_approx = part_approx * 10 + static_cast<double>(digit);
    if (part > (kMax - digit) / 10) part_fits = false;
    if (part_fits) part = part * 10 + digit;
  }
  end_part();
  if (fits) return exact;
  return approx;
}

std::optional<Json> yaml_int(std::string_view text) {
  static const std::regex pattern(
      "[-+]?(0b[0-1_]+|0[0-7_]+|0|[1-9][0-9_]*|0x[0-9a-fA-F_]+|[1-9][0-9_]*(:[0-5]?[0-9])+)");
  if (!std::regex_match(text.begin(), text.end(), pattern)) return std::nullopt;
  std::string digits = without_underscores(text);
  bool negative = digits[0] == '-';
  // The sign is removed after the underscores, so "-0x1_F" becomes "0x1F", negative, which gives
  // -31.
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
    const auto value = base60_value(digits);
    if (const double* approx = std::get_if<double>(&value)) return Json(negative ? -*approx : *approx);
    magnitude = std::get<std::uint64_t>(value);
  } else {
    // from_chars fails only when the value is out of range, because the regex has already checked
    // the digits against the base.
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    if (ec != std::errc()) {
      // Beyond 64 bits: keep the value as a real rather than fail on it.
      double approx = 0;
      for (char c : digits) {
        // (c | 0x20) lowercases a hexadecimal letter, so 'F' and 'f' both give 15.
        const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        approx = approx * base + digit;
      }
      return Json(negative ? -approx : approx);
    }
  }
  if (negative) {
    if (magnitude <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
      // A negative magnitude up to 2^63 fits int64_t; 0 - magnitude, computed unsigned and then
      // converted, gives the two's-complement value, so 2^63 gives INT64_MIN.
      return Json(static_cast<std::int64_t>(0 - magnitude));
    }
    return Json(-static_cast<double>(magnitude));
  }
  if (magnitude <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return Json(static_cast<std::int64_t>(magnitude));
  }
  // A positive value above INT64_MAX is kept as an unsigned integer rather than a real.
  return Json(magnitude);
}

std::optional<Json> yaml_float(std::string_view text) {
  // A real needs a point, and an exponent needs an explicit sign, so "1e5" stays text while
  // "1.0e+5" reads as 100000.0.
  static const std::regex decimal("[-+]?([0-9][0-9_]*\\.[0-9_]*|\\.[0-9_]+)([eE][-+][0-9]+)?");
  static const std::regex sexagesimal("[-+]?[0-9][0-9_]*(:[0-5]?[0-9])+\\.[0-9_]*");
  static const std::regex infinity("[-+]?\\.(inf|Inf|INF)");
  static const std::regex not_a_number("\\.(nan|NaN|NAN)");
  auto matches = [&](const std::regex& re) { return std::regex_match(text.begin(), text.end(), re); };
  // The sign is read from the text and applied to the magnitude that is computed after the sign is
  // stripped.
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
    // The part after the last colon is the seconds and may carry a fraction; for example, "1:30.5"
    // gives 1*60+30.5 = 90.5.
    const std::size_t last = digits.rfind(':');
    double seconds = 0;
    const std::string tail = digits.substr(last + 1);
    std::from_chars(tail.data(), tail.data() + tail.size(), seconds);
    const auto minutes = base60_value(std::string_view(digits).substr(0, last));
    const double whole = std::holds_alternative<double>(minutes) ? std::get<double>(minutes)
                                                                 : static_cast<double>(std::get<std::uint64_t>(minutes));
    value = whole * 60 + seconds;
  }
  return Json(sign * value);
}

const std::string kTagPrefix = "tag:yaml.org,2002:";

Json scalar_value(const std::string& tag, const std::string& text, const YAML::Mark& mark) {
  // An empty tag or "?" is typed from the text itself; "!" and !!str keep the text as a string.
  if (tag == "?" || tag.empty()) return yaml_plain_scalar(text);
  if (tag == "!" || tag == kTagPrefix + "str") return Json(text);
  if (tag == kTagPrefix + "null") return Json(nullptr);
  std::optional<Json> typed;
  if (tag == kTagPrefix + "int") typed = yaml_int(text);
  if (tag == kTagPrefix + "float") typed = yaml_float(text) ? yaml_float(text) : yaml_int(text);
  if (tag == kTagPrefix + "bool") {
    Json plain = yaml_plain_scalar(text);
    // !!bool accepts only the words that yaml_plain_scalar reads as booleans, such as "yes" or
    // "Off".
    if (plain.is_boolean()) typed = plain;
  }
  if (typed) {
    if (tag == kTagPrefix + "float" && typed->is_number_integer()) return Json(typed->get<double>());
    return *typed;
  }
  // Any other tag, or a text that its tag cannot read (such as "!!int abc"), ends the parse with
  // the line number.
  throw std::runtime_error("could not read the value " + py_repr(text) + " with the tag '" + tag + "' (line " +
                           std::to_string(mark.line + 1) + ")");
}

// Builds the document's value from the parser's events. The parser is driven one document
// at a time (never LoadAll, which runs for ever on some invalid texts, a lone "," among them),
// so reading ends after at most two documents whatever the text holds.
class JsonDocumentBuilder : public YAML::EventHandler {
 public:
  // Values an alias may copy in all, so a few nested aliases cannot make a document of
  // billions of values.
  static constexpr std::size_t kMaxValues = 1'000'000;

  // Moves the root out, so it is meant to be called once, after the document has been handled.
  Json take() { return std::move(root_); }
  bool started() const { return started_; }
  const YAML::Mark& start_mark() const { return start_mark_; }

  void OnDocumentStart(const YAML::Mark& mark) override {
    started_ = true;
    start_mark_ = mark;
  }
  void OnDocumentEnd() override {}

  void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    // A null counts as one value, and as a mapping key it becomes the text "null".
    add(Json(nullptr), "null", true, mark, anchor, 1);
  }
  void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    const auto found = anchors_.find(anchor);
    // Containers are recorded only when they close, so an alias to a sequence or mapping that is
    // still open, such as a self-reference, is refused.
    if (found == anchors_.end()) throw std::runtime_error("an alias refers to a value that is not complete" + at(mark));
    const Anchored& anchored = found->second;
    // The alias adds the full size of the copied value to the total again; this is what stops
    // nested aliases from growing past kMaxValues. A copied container has key_ok false, so it
    // cannot be used as a key.
    add(anchored.value, anchored.key_text, anchored.key_ok, mark, YAML::NullAnchor, anchored.count);
  }
  void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                const std::string& value) override {
    // The raw text is also passed as the key text, so mapping keys always stay strings: "yes: 1"
    // gives the key "yes" and "1: a" gives the key "1".
    add(scalar_value(tag, value, mark), value, true, mark, anchor, 1);
  }
  void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    open(Json::array(), mark, anchor);
  }
  void OnSequenceEnd() override { close(); }
  void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    open(Json::object(), mark, anchor);
  }
  void OnMapEnd() override { close(); }

 private:
  struct Frame {
    Json value;
    YAML::anchor_t anchor;
    YAML::Mark mark;
    std::size_t count = 1;             // values inside, itself included
    std::optional<std::string> key;    // a mapping's key that waits for its value
  };
  struct Anchored {
    Json value;
    std::string key_text;
    bool key_ok;
    std::size_t count;
  };

  static std::string at(const YAML::Mark& mark) {
    return " (line " + std::to_string(mark.line + 1) + ", column " + std::to_string(mark.column + 1) + ")";
  }

  void count_values(std::size_t count, const YAML::Mark& mark) {
    total_ += count;
    if (total_ > kMaxValues) throw std::runtime_error("the document holds too many values" + at(mark));
  }

  bool waiting_for_key() const { return !stack_.empty() && stack_.back().value.is_object() && !stack_.back().key; }

  void open(Json value, const YAML::Mark& mark, YAML::anchor_t anchor) {
    // A sequence or mapping in key position is refused, so keys are only scalars, nulls or aliases
    // of scalars.
    if (waiting_for_key()) throw std::runtime_error("a mapping key must be a plain value" + at(mark));
    count_values(1, mark);
    stack_.push_back(Frame{std::move(value), anchor, mark, 1, std::nullopt});
  }

  void close() {
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    // Only anchored containers are copied into anchors_, and they are recorded with key_ok false
    // so that an alias of them cannot become a key.
    if (frame.anchor != YAML::NullAnchor) anchors_[frame.anchor] = Anchored{frame.value, {}, false, frame.count};
    place(std::move(frame.value), frame.count);
  }

  // A scalar, null or alias: `count` values, counted here.
  void add(Json value, const std::string& key_text, bool key_ok, const YAML::Mark& mark, YAML::anchor_t anchor,
           std::size_t count) {
    count_values(count, mark);
    // The anchor is recorded before the key check, so an anchored key can later be aliased as a
    // value or as another key.
    if (anchor != YAML::NullAnchor) anchors_[anchor] = Anchored{value, key_text, key_ok, count};
    if (waiting_for_key()) {
      if (!key_ok) throw std::runtime_error("a mapping key must be a plain value" + at(mark));
      stack_.back().key = key_text;
      // The key's values count toward the mapping's size, so an alias of the mapping copies that
      // count too.
      stack_.back().count += count;
      return;
    }
    place(std::move(value), count);
  }

  // A finished value into its container (its values are counted already).
  void place(Json value, std::size_t count) {
    if (stack_.empty()) {
      // When no container is open, the finished value becomes the document's root.
      root_ = std::move(value);
      return;
    }
    Frame& parent = stack_.back();
    parent.count += count;
    if (parent.value.is_array()) {
      parent.value.push_back(std::move(value));
    } else {
      // A repeated key replaces the earlier value and keeps the earlier key's position in the
      // ordered mapping.
      parent.value[*parent.key] = std::move(value);
      parent.key.reset();
    }
  }

  std::vector<Frame> stack_;
  std::map<YAML::anchor_t, Anchored> anchors_;
  Json root_;
  // Counts each value once for every place it appears, including copies made by aliases.
  std::size_t total_ = 0;
  bool started_ = false;
  YAML::Mark start_mark_;
};

// ---- writing -----------------------------------------------------------------------

bool yaml_printable(unsigned char c) { return c >= 0x20 && c != 0x7F; }

// Escapes the quote, the backslash, \n, \t and \r; any other byte below 0x20, and 0x7F, becomes
// \xHH. Bytes from 0x80 up pass through, so UTF-8 stays as it is.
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
  // Any non-printable byte forces double quotes, because only that style can escape it.
  if (std::any_of(text.begin(), text.end(), [](char c) { return !yaml_printable(static_cast<unsigned char>(c)); })) {
    return quoted_double(text);
  }
  // Plain form is used only if reading the text back gives the same string and it has no leading
  // or trailing space, no indicator first character, no ": " or " #" and no trailing ':'. For
  // example, "yes", "12", "null" and "" all get single quotes.
  const bool plain = !text.empty() && yaml_plain_scalar(text).is_string() && text.front() != ' ' &&
                     text.back() != ' ' && std::string_view("-?:,[]{}#&*!|>'\"%@`").find(text.front()) ==
                                               std::string_view::npos &&
                     text.find(": ") == std::string_view::npos && text.find(" #") == std::string_view::npos &&
                     text.back() != ':';
  if (plain) return std::string(text);
  std::string out = "'";
  for (char c : text) {
    out += c;
    // A quote inside single quotes is doubled, so it's is written as 'it''s'.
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
    // Empty containers are written inline as {} and [], because is_block treats them as scalars.
    case Json::value_t::object: return "{}";
    case Json::value_t::array: return "[]";
    // This branch covers signed and unsigned integers, whose dump is their plain digits.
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
  // The nested block starts with level+indent spaces, and the space at column `level` becomes the
  // dash. With level 0 and indent 4, "    a: 1" becomes "-   a: 1".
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
    // Keys also go through text_scalar, so a key such as "yes" or "1" is quoted and reads back as
    // a string.
    out += pad + text_scalar(key) + ":";
    if (config_key_is_secret(key)) {
      // The value of a secret key is masked whatever its type, even when it is a mapping or a
      // list.
      out += " '***'\n";
    } else if (item.is_object() && !item.empty()) {
      out += "\n";
      write_block(item, level + indent, indent, out);
    } else if (item.is_array() && !item.empty()) {
      out += "\n";
      // A sequence under a key is written at the key's own level, with its "- " items directly
      // below "key:".
      write_block(item, level, indent, out);
    } else {
      out += " " + scalar_text(item) + "\n";
    }
  }
}

}  // namespace

Json yaml_plain_scalar(std::string_view text) {
  // Empty text is null, so a key written with no value ("key:") reads as null.
  if (one_of(text, {"", "~", "null", "Null", "NULL"})) return Json(nullptr);
  if (one_of(text, {"true", "True", "TRUE", "yes", "Yes", "YES", "on", "On", "ON"})) return Json(true);
  if (one_of(text, {"false", "False", "FALSE", "no", "No", "NO", "off", "Off", "OFF"})) return Json(false);
  // Integers are tried before reals, so "12" is an integer and "12.0" a real.
  if (auto number = yaml_int(text)) return *number;
  if (auto number = yaml_float(text)) return *number;
  return Json(std::string(text));
}

Json yaml_parse(const std::string& text) {
  try {
    std::istringstream stream(text);
    YAML::Parser parser(stream);
    JsonDocumentBuilder first;
    // No document at all, as with empty text or text that holds only comments, yields null, which
    // read_document treats as an empty configuration.
    if (!parser.HandleNextDocument(first)) return Json(nullptr);
    JsonDocumentBuilder second;
    if (parser.HandleNextDocument(second)) {
      // A token the parser cannot start a value with is left where it is, so the "next
      // document" begins at the same place: the text is not YAML there.
      if (second.start_mark().pos == first.start_mark().pos) {
        const YAML::Mark& mark = second.start_mark();
        throw std::runtime_error("the text is not valid YAML at line " + std::to_string(mark.line + 1) +
                                 ", column " + std::to_string(mark.column + 1));
      }
      // A stream that holds more than one document is refused.
      throw std::runtime_error("expected a single document in the stream, found more");
    }
    return first.take();
  } catch (const YAML::Exception& e) {
    // yaml-cpp's errors are re-thrown as std::runtime_error, so callers need to catch only that
    // type.
    throw std::runtime_error(e.what());
  }
}

std::string yaml_block_text(const Json& value, int indent) {
  // A scalar or an empty container at the top gives a single line.
  if (!is_block(value)) return scalar_text(value) + "\n";
  std::string out;
  write_block(value, 0, indent, out);
  return out;
}

bool config_key_is_secret(std::string_view key) {
  std::string lower(key);
  // The match ignores case and looks for a substring, so keys such as "db_Password" or
  // "client_secret_key" are masked.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find("password") != std::string::npos || lower.find("secret") != std::string::npos;
}

}  // namespace tarvic_core
