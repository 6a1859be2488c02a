#pragma once
// The joint classes for robot applications.
#include "tarvic_core/joint/zq_joint_base.hpp"
#include "tarvic_core/joint/zq_joint_rotary.hpp"
#include "tarvic_core/joint/zq_joint_linear.hpp"
#include "tarvic_core/joint/zq_joint_wheel.hpp"
#include "tarvic_core/joint/zq_joint_group.hpp"
