#include "tarvic_core/tools/zq_tools_pass_phrase.hpp"

namespace tarvic_core {

namespace {

constexpr std::string_view kName = "password";

// Index just past the JSON string token that starts at `begin` (a double quote).
std::size_t skip_string(std::string_view text, std::size_t begin) {
  std::size_t i = begin + 1;
  while (i < text.size()) {
    if (text[i] == '\\') {
      i += 2;
    } else if (text[i] == '"') {
      return i + 1;
    } else {
      ++i;
    }
  }
  return text.size();
}

std::size_t skip_blanks(std::string_view text, std::size_t i) {
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  return i;
}

// Index just past the JSON value that starts at `begin`: a string, a bracketed value (strings
// inside skipped), or a bare word up to the next separator.
std::size_t skip_value(std::string_view text, std::size_t begin) {
  if (begin >= text.size()) return begin;
  if (text[begin] == '"') return skip_string(text, begin);
  if (text[begin] == '{' || text[begin] == '[') {
    int depth = 0;
    std::size_t i = begin;
    while (i < text.size()) {
      const char c = text[i];
      if (c == '"') {
        i = skip_string(text, i);
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      if ((c == '}' || c == ']') && --depth == 0) return i + 1;
      ++i;
    }
    return text.size();
  }
  std::size_t i = begin;
  while (i < text.size() && text[i] != ',' && text[i] != '}' && text[i] != ']' && text[i] != ' ' && text[i] != '\n' &&
         text[i] != '\r' && text[i] != '\t') {
    ++i;
  }
  return i;
}

// Whether the quoted token names the pass phrase, however its letters are escaped.
bool names_pass_phrase(std::string_view token) {
  if (token.size() == kName.size() + 2 && token.substr(1, kName.size()) == kName) return true;
  if (token.find('\\') == std::string_view::npos) return false;
  const Json decoded = Json::parse(token.begin(), token.end(), nullptr, false);
  return decoded.is_string() && decoded.get_ref<const std::string&>() == kName;
}

// Copies `text`, putting `mask` in place of the value of every member whose name `hidden`
// takes. In a JSON text a quoted token followed by a colon is always a member's name.
template <class Hidden>
std::string mask_members(std::string_view text, std::string_view mask, Hidden&& hidden) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '"') {
      out += text[i++];
      continue;
    }
    const std::size_t end = skip_string(text, i);
    const std::string_view token = text.substr(i, end - i);
    out += token;
    i = end;
    const std::size_t colon = skip_blanks(text, i);
    if (colon >= text.size() || text[colon] != ':' || !hidden(token)) continue;
    const std::size_t value = skip_blanks(text, colon + 1);
    out.append(text.substr(i, value - i));
    out += mask;
    i = skip_value(text, value);
  }
  return out;
}

}  // namespace

std::string mask_pass_phrase(std::string_view text, std::string_view mask) {
  if (Json::accept(text)) return mask_members(text, mask, names_pass_phrase);
  return mask_members(text, mask, [](std::string_view) { return true; });
}

bool holds_pass_phrase(const Json& value) {
  if (value.is_object()) {
    for (const auto& [key, item] : value.items()) {
      if (key == kName || holds_pass_phrase(item)) return true;
    }
  } else if (value.is_array()) {
    for (const auto& item : value) {
      if (holds_pass_phrase(item)) return true;
    }
  }
  return false;
}

}  // namespace tarvic_core
