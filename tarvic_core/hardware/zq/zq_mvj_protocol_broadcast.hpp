#pragma once
// Discovery of smart encoders: one query broadcast to the communication port of every host on
// `broadcast_network` of the process-wide socket set, then the senders of the answers until
// they pause for one receive time-out or the listening limit is reached (setting
// "broadcast_listen_limit" under "zq_mvj", seconds, default 3.0), so a sender that never stops
// cannot hold the caller. An answer that cannot be read is skipped; the addresses found so far
// are kept.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core::zq_mvj {

inline constexpr std::string_view BROADCAST_QUERY = "Is any tarvic smart server here?";
// The pause after a run that found encoders.
inline constexpr std::chrono::milliseconds BROADCAST_FOUND_PAUSE{2000};
// Three of the set's one-second receive time-outs: encoders that answer at all answer well
// inside it.
inline constexpr double DEFAULT_BROADCAST_LISTEN_LIMIT = 3.0;

// The sender addresses of every answer, in arrival order (repeats kept); nothing when no
// encoder answered.
std::optional<std::vector<std::string>> broadcast_func();
// The same, keeping only answers whose JSON object has a "type" equal to `filter_type` (every
// answer when there is no filter).
std::optional<std::vector<std::string>> broadcast_func_with_filter(const std::optional<Json>& filter_type = std::nullopt);

// The pause after a successful run goes through this function; tests put in a shorter one.
// Gives back the one installed before.
using BroadcastPause = void (*)(std::chrono::milliseconds);
BroadcastPause set_broadcast_pause(BroadcastPause pause);

}  // namespace tarvic_core::zq_mvj
