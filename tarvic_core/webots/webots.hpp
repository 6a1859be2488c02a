#pragma once
// The simulator binding: `WebotsRobot` (with its task enumeration and input readers).
#include "tarvic_core/webots/webots_robot.hpp"
