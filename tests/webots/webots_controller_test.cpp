// The controller stand-in: lookups by name, the command log and the current world.
#include <gtest/gtest.h>

#include <stdexcept>

#include "tarvic_core/webots/controller/webots_controller.hpp"

namespace tarvic_core::webots_controller {
namespace {

TEST(WebotsControllerStandIn, SupervisorFindsWhatTheCurrentWorldHolds) {
  auto world = std::make_shared<World>();
  Node& base = world->add_node("Robot");
  Motor& hip = world->add_motor("hip");
  // Supervisors built after this call look things up in this world.
  World::make_current(world);
  Supervisor supervisor;
  EXPECT_EQ(supervisor.getFromDef("Robot"), &base);
  // DEF-name lookup is case-sensitive: "robot" does not find "Robot".
  EXPECT_EQ(supervisor.getFromDef("robot"), nullptr);
  EXPECT_EQ(supervisor.getDevice("hip"), &hip);
  EXPECT_EQ(supervisor.getDevice("knee"), nullptr);
  // Devices added later are found, and earlier handles stay valid.
  for (int i = 0; i < 100; ++i) world->add_gyro("g" + std::to_string(i));
  EXPECT_EQ(supervisor.getDevice("hip"), &hip);
  // Adding a motor under an existing motor name returns the existing motor rather than a second
  // one.
  EXPECT_EQ(&world->add_motor("hip"), &hip);
  // Reusing a name for a different kind of device throws instead.
  EXPECT_THROW(world->add_gyro("hip"), std::invalid_argument);

  World::make_current(nullptr);
  Supervisor fresh;
  // With no current world, a new Supervisor gets a different world, which holds none of the old
  // nodes.
  EXPECT_NE(fresh.world(), world);
  EXPECT_EQ(fresh.getFromDef("Robot"), nullptr);
}

TEST(WebotsControllerStandIn, CommandsAreLoggedInOrderAndReadsAnswerTheSetValues) {
  World world;
  Motor& motor = world.add_motor("m");
  PositionSensor& sensor = world.add_position_sensor("p");
  // These set_ calls stage the values that reads return and are not logged; only the controller
  // calls below are recorded.
  motor.set_torque_feedback(2.5);
  motor.set_max_velocity(4.0);
  sensor.set_value(0.25);
  motor.enableTorqueFeedback(4);
  motor.setPosition(1.5);
  sensor.enable(4);
  motor.setVelocity(0.0);
  motor.setTorque(-3.0);
  EXPECT_EQ(motor.getTorqueFeedback(), 2.5);
  EXPECT_EQ(motor.getMaxVelocity(), 4.0);
  EXPECT_EQ(sensor.getValue(), 0.25);
  // Each WorldCommand holds the device name, the method and its argument, in call order; the
  // getter calls above add nothing.
  EXPECT_EQ(world.commands(), (std::vector<WorldCommand>{{"m", "enableTorqueFeedback", 4},
                                                         {"m", "setPosition", 1.5},
                                                         {"p", "enable", 4},
                                                         {"m", "setVelocity", 0.0},
                                                         {"m", "setTorque", -3.0}}));
  world.clear_commands();
  EXPECT_TRUE(world.commands().empty());
}

}  // namespace
}  // namespace tarvic_core::webots_controller
