#pragma once
// The link classes for robot applications.
#include "tarvic_core/link/zq_link_base.hpp"
#include "tarvic_core/link/zq_link_linear.hpp"
