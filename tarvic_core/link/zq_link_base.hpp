#pragma once
// One link of the robot, described for robot applications; nothing in the runtime reads
// these values, so their units and frames are the application's.
#include <array>

namespace tarvic_core {

struct LinkArgs {
  double length = 0.0;
  double mass = 0.0;
  std::array<double, 3> cog{};
  std::array<double, 3> inertia{};  // three values, not a 3-by-3 matrix
};

class LinkBase {
 public:
  explicit LinkBase(const LinkArgs& args = {})
      : length(args.length), mass(args.mass), cog(args.cog), inertia(args.inertia) {}
  virtual ~LinkBase() = default;

  double length;
  double mass;
  std::array<double, 3> cog;
  std::array<double, 3> inertia;
};

}  // namespace tarvic_core
