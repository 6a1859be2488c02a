#pragma once
// The controller's identity values that the main programs write into the blackboard's app
// section once at start, before any channel thread runs, so that clients reading the app
// section see them instead of the section's initial zeros.
//
// No update flag of the app section is raised: the robot copies the mechanism type and the
// serial numbers only on such a flag, so these writes change what clients read and leave
// the robot's own identity alone.
#include <cstdint>

#include "tarvic_core/comm/zq_comm_corvel_interface.hpp"

namespace tarvic_core {

inline constexpr std::int64_t CORVEL_INIT_ROBOT_TYPE = 0x4D340000;
inline constexpr std::int64_t CORVEL_INIT_ROBOT_MECHANISM_TYPE = 0x0015028F;
inline constexpr std::int64_t CORVEL_INIT_ROBOT_SERIAL_NUMBER_1 = 0x04020102;
inline constexpr std::int64_t CORVEL_INIT_ROBOT_SERIAL_NUMBER_2 = 0x66020101;
inline constexpr std::int64_t CORVEL_INIT_HARDWARE_VERSION = 10;
inline constexpr std::int64_t CORVEL_INIT_SOFTWARE_VERSION = 0x02170202;
inline constexpr std::int64_t CORVEL_INIT_RELEASE_VERSION = 2;
inline constexpr std::int64_t CORVEL_INIT_CHIP_SERIAL_NUMBER_1 = 0x1FF1E800;
inline constexpr std::int64_t CORVEL_INIT_CHIP_SERIAL_NUMBER_2 = 0x1FF1E804;
inline constexpr std::int64_t CORVEL_INIT_CHIP_SERIAL_NUMBER_3 = 0x1FF1E808;

// Thread and timer main programs: robot type, mechanism type, the two serial-number words
// and the CAN ASU calibrate flag (SET), in this order.
void corvel_init(CorvelInterface& corvel = CorvelInterface::instance());

// Multi-process main program: the hardware, software and release versions and the three
// chip serial-number words first, then the same five as corvel_init.
void corvel_init_multiprocess(CorvelInterface& corvel = CorvelInterface::instance());

}  // namespace tarvic_core
