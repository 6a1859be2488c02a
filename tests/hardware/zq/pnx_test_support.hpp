#pragma once
// Small helpers of the hand driver tests: byte strings written and shown as hex.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "support/captured_log.hpp"

namespace tarvic_core::pnx::testing {

// "EB 90 01" -> the three bytes.
inline std::string from_hex(std::string_view text) {
  std::string bytes;
  int nibbles = 0;
  unsigned value = 0;
  for (char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) continue;
    value = value * 16 + static_cast<unsigned>(digit);
    if (++nibbles == 2) {
      bytes.push_back(static_cast<char>(value));
      nibbles = 0;
      value = 0;
    }
  }
  return bytes;
}

// The bytes as "EB 90 01", so a failed comparison shows where the frames differ.
inline std::string to_hex(std::string_view bytes) {
  std::string text;
  char piece[4];
  for (char byte : bytes) {
    std::snprintf(piece, sizeof piece, "%02X", static_cast<unsigned char>(byte));
    if (!text.empty()) text.push_back(' ');
    text += piece;
  }
  return text;
}

// The logged lines above DEBUG (every socket's construction logs one DEBUG line).
inline std::vector<std::string> lines_above_debug(const CapturedLog& log) {
  std::vector<std::string> lines;
  for (const auto& entry : log.entries()) {
    if (entry.severity != "DEBUG") lines.push_back(entry.message);
  }
  return lines;
}

}  // namespace tarvic_core::pnx::testing
