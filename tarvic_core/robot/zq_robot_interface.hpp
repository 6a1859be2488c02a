#pragma once
// RobotInterface: the holder of the process's one robot.
//
// The first call of RobotInterface::instance() reads `name` under `robot` in the
// configuration and builds the robot it names: "BASE" (also when absent) a RobotBase,
// "QELTA" a RobotQELTA, anything else no robot at all. The holder keeps that robot for the
// life of the process; the control system, developer mode and the main programs reach it
// as RobotInterface::instance().robot.
//
// The class stays constructible, so tests run the selection on holders of their own:
//
//   RobotInterface holder;
//   holder.select(document);   // a whole configuration document
#include <cstdint>
#include <memory>
#include <optional>

#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/robot/zq_robot_base.hpp"

namespace tarvic_core {

class RobotInterface {
 public:
  RobotInterface() = default;
  RobotInterface(const RobotInterface&) = delete;
  RobotInterface& operator=(const RobotInterface&) = delete;

  // The process's holder; its first call runs select() over gl_config().parameters.
  static RobotInterface& instance();

  // Builds the robot that `parameters` names (see the header comment) and logs the choice.
  // A holder that already holds a robot keeps it.
  void select(const Json& parameters);

  // The RobotType of the robot built (RobotType::BASE or RobotType::QELTA); empty when no
  // robot was built.
  std::optional<std::int32_t> type;
  // The robot, or nullptr.
  std::shared_ptr<RobotBase> robot;
};

}  // namespace tarvic_core
