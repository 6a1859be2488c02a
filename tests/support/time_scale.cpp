#include "support/time_scale.hpp"

// Only this file sees the build's factor, so a change of it rebuilds nothing else.
#ifndef TARVIC_TEST_TIME_SCALE
#define TARVIC_TEST_TIME_SCALE 1
#endif

namespace tarvic_core::testing_support {

int time_scale() { return TARVIC_TEST_TIME_SCALE; }

}  // namespace tarvic_core::testing_support
