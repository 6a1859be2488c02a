#pragma once
// The version under which the library is installed. It is fixed when the library is built,
// from the project version in CMakeLists.txt, so the running code and the installed package
// cannot disagree; the robot reports it as its `tarvic_core_version`.
#include <string_view>

namespace tarvic_core {

inline constexpr std::string_view kPackageVersion = TARVIC_CORE_VERSION;

}  // namespace tarvic_core
