#pragma once
// A stand-in for the simulator's controller library, so the simulator binding builds, runs
// and is tested on machines without the simulator. It offers the classes and calls the
// binding uses, with no physics: a `World` holds the scene nodes (by DEF name) and devices
// (by name) that a test puts there, answers every read with the value the test set, and
// logs every command it is given, in order, as (device, call, value).
//
// Calls the binding makes keep the simulator's camelCase names (getFromDef, setPosition,
// ...); the snake_case members (set_position, set_force_feedback, ...) are the test side.
#include <array>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace tarvic_core::webots_controller {

class World;

// One command a device was given.
struct WorldCommand {
  std::string device;  // device name, or the DEF name of a node
  std::string call;    // e.g. "setPosition"
  double value = 0.0;
  bool operator==(const WorldCommand&) const = default;
};
std::ostream& operator<<(std::ostream& out, const WorldCommand& command);

// A scene node found by its DEF name.
class Node {
 public:
  explicit Node(std::string def_name) : def_name_(std::move(def_name)) {}
  const std::string& getDef() const { return def_name_; }
  // Position x, y, z in the world frame.
  std::array<double, 3> getPosition() const { return position_; }
  // Rotation matrix in the world frame, row by row.
  std::array<double, 9> getOrientation() const { return orientation_; }
  // Linear velocity x, y, z, then angular velocity about x, y, z, world frame.
  std::array<double, 6> getVelocity() const { return velocity_; }

  void set_position(const std::array<double, 3>& value) { position_ = value; }
  void set_orientation(const std::array<double, 9>& value) { orientation_ = value; }
  void set_velocity(const std::array<double, 6>& value) { velocity_ = value; }

 private:
  std::string def_name_;
  std::array<double, 3> position_{};
  std::array<double, 9> orientation_{1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::array<double, 6> velocity_{};
};

// Base of every device: its name and the world that logs its commands.
class Device {
 public:
  Device(World& world, std::string name) : world_(&world), name_(std::move(name)) {}
  virtual ~Device() = default;
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  const std::string& getName() const { return name_; }
  // The kind as the printed form of a handle shows it ("Motor", "Gyro", ...).
  virtual const char* kind() const = 0;

 protected:
  void log(const char* call, double value) const;

 private:
  World* world_;
  std::string name_;
};

class Motor : public Device {
 public:
  using Device::Device;
  const char* kind() const override { return "Motor"; }
  void enableForceFeedback(int sampling_period) const { log("enableForceFeedback", sampling_period); }
  void enableTorqueFeedback(int sampling_period) const { log("enableTorqueFeedback", sampling_period); }
  double getForceFeedback() const { return force_feedback_; }
  double getTorqueFeedback() const { return torque_feedback_; }
  double getMaxVelocity() const { return max_velocity_; }
  void setPosition(double position) const { log("setPosition", position); }
  void setVelocity(double velocity) const { log("setVelocity", velocity); }
  void setTorque(double torque) const { log("setTorque", torque); }

  void set_force_feedback(double value) { force_feedback_ = value; }
  void set_torque_feedback(double value) { torque_feedback_ = value; }
  void set_max_velocity(double value) { max_velocity_ = value; }

 private:
  double force_feedback_ = 0.0;
  double torque_feedback_ = 0.0;
  double max_velocity_ = 10.0;
};

// Base of the sensors, which all take `enable(sampling_period)`.
class Sensor : public Device {
 public:
  using Device::Device;
  void enable(int sampling_period) const { log("enable", sampling_period); }
};

class PositionSensor : public Sensor {
 public:
  using Sensor::Sensor;
  const char* kind() const override { return "PositionSensor"; }
  double getValue() const { return value_; }
  void set_value(double value) { value_ = value; }

 private:
  double value_ = 0.0;
};

class InertialUnit : public Sensor {
 public:
  using Sensor::Sensor;
  const char* kind() const override { return "InertialUnit"; }
  // x, y, z, w.
  std::array<double, 4> getQuaternion() const { return quaternion_; }
  void set_quaternion(const std::array<double, 4>& value) { quaternion_ = value; }

 private:
  std::array<double, 4> quaternion_{0, 0, 0, 1};
};

class Gyro : public Sensor {
 public:
  using Sensor::Sensor;
  const char* kind() const override { return "Gyro"; }
  std::array<double, 3> getValues() const { return values_; }
  void set_values(const std::array<double, 3>& value) { values_ = value; }

 private:
  std::array<double, 3> values_{};
};

class Accelerometer : public Sensor {
 public:
  using Sensor::Sensor;
  const char* kind() const override { return "Accelerometer"; }
  std::array<double, 3> getValues() const { return values_; }
  void set_values(const std::array<double, 3>& value) { values_ = value; }

 private:
  std::array<double, 3> values_{};
};

// The simulated world a test builds. Nodes and devices live as long as the world; their
// addresses never change, so handles stay valid while devices are added.
class World {
 public:
  World() = default;
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // Adding a name that exists replaces nothing: the existing node or device comes back
  // (a device of another kind under that name is an std::invalid_argument).
  Node& add_node(const std::string& def_name);
  Motor& add_motor(const std::string& name);
  PositionSensor& add_position_sensor(const std::string& name);
  InertialUnit& add_inertial_unit(const std::string& name);
  Gyro& add_gyro(const std::string& name);
  Accelerometer& add_accelerometer(const std::string& name);

  Node* find_node(const std::string& def_name) const;      // nullptr when absent
  Device* find_device(const std::string& name) const;      // nullptr when absent

  // Every command given so far, in order.
  const std::vector<WorldCommand>& commands() const { return commands_; }
  void clear_commands() { commands_.clear(); }
  void log(const std::string& device, const char* call, double value);

  // The world that a new Supervisor connects to (an empty world until one is made current).
  static std::shared_ptr<World> current();
  static void make_current(std::shared_ptr<World> world);

 private:
  template <class D>
  D& add_device(const std::string& name);

  std::map<std::string, std::unique_ptr<Node>> nodes_;
  std::map<std::string, std::unique_ptr<Device>> devices_;
  std::vector<WorldCommand> commands_;
};

// The controller's door to the world: connects to the current world when made.
class Supervisor {
 public:
  Supervisor();
  Node* getFromDef(const std::string& def_name) const { return world_->find_node(def_name); }
  Device* getDevice(const std::string& name) const { return world_->find_device(name); }
  const std::shared_ptr<World>& world() const { return world_; }

 private:
  std::shared_ptr<World> world_;
};

}  // namespace tarvic_core::webots_controller
