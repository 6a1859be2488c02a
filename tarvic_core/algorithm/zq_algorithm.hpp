#pragma once
// Everything the algorithm area offers: the algorithm base, the task data records and the
// rotation, pose, quaternion and spline helpers.
#include "tarvic_core/algorithm/zq_algorithm_base.hpp"
#include "tarvic_core/algorithm/zq_algorithm_math_base.hpp"
#include "tarvic_core/algorithm/zq_algorithm_robot_base.hpp"
