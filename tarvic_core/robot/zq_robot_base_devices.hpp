#pragma once
// Walking a robot's device lists: entry i of a list, or nullptr when the entry is empty or
// the list ends before i, so that a count larger than its list never reads past the end.
#include <algorithm>
#include <cstddef>

#include "tarvic_core/robot/zq_robot_base.hpp"

namespace tarvic_core::robot_devices {

template <class Device>
Device* entry(const RobotDeviceList<Device>& list, std::size_t index) {
  return index < list.size() ? list[index].get() : nullptr;
}

// The indexes that a count asks for: 0 to count - 1 (none for a count of 0 or less).
inline std::size_t counted(int count) { return count > 0 ? static_cast<std::size_t>(count) : 0; }

// Calls fn(device, index) for each present entry among the first `count`.
template <class Device, class Fn>
void for_each_counted(const RobotDeviceList<Device>& list, int count, Fn&& fn) {
  const std::size_t limit = std::min(counted(count), list.size());
  for (std::size_t i = 0; i < limit; ++i) {
    if (list[i]) fn(*list[i], i);
  }
}

// Calls fn(device) for each present entry of the whole list.
template <class Device, class Fn>
void for_each_present(const RobotDeviceList<Device>& list, Fn&& fn) {
  for (const auto& device : list) {
    if (device) fn(*device);
  }
}

}  // namespace tarvic_core::robot_devices
