// The pose toolkit run as a program of its own: prints its demonstration.
#include <iostream>

#include "tarvic_core/rl/rl_robot_tool.hpp"

int main() {
  tarvic_core::rl::rl_robot_tool::run_demonstration(std::cout);
  return 0;
}
