#pragma once
// The reader children of the USB IMU drivers. A driver starts its reader by re-executing the
// program with the internal role "imu-reader:<module>"; every program that may host a driver
// (the main programs, the test programs, the self-tests) calls this first thing in main().
#include <optional>

namespace tarvic_core {

// The reader's exit status when this process is a reader child, nullopt otherwise.
std::optional<int> hardware_reader_child_main(int argc, char** argv);

}  // namespace tarvic_core
