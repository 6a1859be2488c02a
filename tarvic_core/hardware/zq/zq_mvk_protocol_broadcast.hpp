#pragma once
// Discovery of smart actuators: one query broadcast to the communication port of every host on
// `broadcast_network` of the process-wide socket set, then the senders of the answers. A run
// listens until the answers pause for one receive time-out, and never longer than the
// listening limit (setting "broadcast_listen_limit" under "zq_mvk", seconds, default 1.0).
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core::zq_mvk {

inline constexpr std::string_view BROADCAST_QUERY = "Is any tarvic smart server here?";
inline constexpr double DEFAULT_BROADCAST_LISTEN_LIMIT = 1.0;
// The pause after a run that found actuators.
inline constexpr std::chrono::milliseconds BROADCAST_FOUND_PAUSE{2000};

// The sender addresses of every answer, in arrival order (repeats kept); nothing when no
// actuator answered.
std::optional<std::vector<std::string>> broadcast_func();
// The same, keeping only answers whose JSON object has a "type" equal to `filter_type` (every
// answer when there is no filter).
std::optional<std::vector<std::string>> broadcast_func_with_filter(const std::optional<Json>& filter_type = std::nullopt);

// The pause after a successful run goes through this function; tests put in a shorter one.
// Gives back the one installed before.
using BroadcastPause = void (*)(std::chrono::milliseconds);
BroadcastPause set_broadcast_pause(BroadcastPause pause);

}  // namespace tarvic_core::zq_mvk
