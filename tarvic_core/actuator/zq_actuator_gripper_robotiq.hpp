#pragma once
// The five values of a Robotiq gripper: a plain record, not an actuator.
namespace tarvic_core {

struct ActuatorGripperRobotiq {
  int gripper_state = 0;
  int gripper_position = 0;
  int gripper_speed = 0;
  int gripper_force = 0;
  int gripper_width = 0;
};

}  // namespace tarvic_core
