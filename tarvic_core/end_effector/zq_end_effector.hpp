#pragma once
// The end-effector classes for robot applications.
#include "tarvic_core/end_effector/zq_end_effector_base.hpp"
#include "tarvic_core/end_effector/zq_end_effector_base_group.hpp"
