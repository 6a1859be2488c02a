// Prints each depth frame as 24 lines of 64 characters showing where something is nearer than 1 m.
#include <iostream>

#include "tarvic_core/demo/zq_demo_depth.hpp"

int main() { return tarvic_core::demo::run_read_depth_1(std::cout); }
