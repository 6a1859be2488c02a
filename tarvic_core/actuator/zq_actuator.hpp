#pragma once
// The actuator classes for robot applications; every base comes before its derived
// classes. The motor drivers add their own headers here as they land.
#include "tarvic_core/actuator/zq_actuator_base.hpp"
#include "tarvic_core/actuator/zq_actuator_base_group.hpp"
#include "tarvic_core/actuator/zq_actuator_motor.hpp"
#include "tarvic_core/actuator/zq_actuator_motor_group.hpp"
#include "tarvic_core/actuator/zq_actuator_io.hpp"
#include "tarvic_core/actuator/zq_actuator_led.hpp"
#include "tarvic_core/actuator/zq_actuator_gripper.hpp"
#include "tarvic_core/actuator/zq_actuator_gripper_robotiq.hpp"
#include "tarvic_core/actuator/zq_actuator_dexhand.hpp"
#include "tarvic_core/actuator/zq_actuator_zq_ioboard_typea.hpp"
#include "tarvic_core/actuator/zq_actuator_zq_mvk.hpp"
#include "tarvic_core/actuator/zq_actuator_zq_mvk_group.hpp"
