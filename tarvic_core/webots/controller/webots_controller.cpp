/*
 * Implements the test world behind the controller classes. Nodes and devices sit in maps keyed by
 * name, each device's commands reach World::log through its pointer to the world, and a
 * process-wide slot guarded by a mutex holds the world that each new Supervisor takes. A test
 * fills a world and makes it current before it builds the Supervisor.
 */
#include "tarvic_core/webots/controller/webots_controller.hpp"

#include <mutex>
#include <stdexcept>

namespace tarvic_core::webots_controller {

std::ostream& operator<<(std::ostream& out, const WorldCommand& command) {
  return out << "(" << command.device << ", " << command.call << ", " << command.value << ")";
}

void Device::log(const char* call, double value) const { world_->log(name_, call, value); }

Node& World::add_node(const std::string& def_name) {
  // operator[] inserts an empty slot for a new name, and only an empty slot gets a node, so a
  // repeated name returns the first node.
  auto& slot = nodes_[def_name];
  if (!slot) slot = std::make_unique<Node>(def_name);
  return *slot;
}

template <class D>
D& World::add_device(const std::string& name) {
  auto& slot = devices_[name];
  if (!slot) slot = std::make_unique<D>(*this, name);
  // A name already held by another kind fails the cast and throws, and the existing device stays
  // in place.
  auto* device = dynamic_cast<D*>(slot.get());
  if (device == nullptr) throw std::invalid_argument("device '" + name + "' exists as another kind");
  return *device;
}

Motor& World::add_motor(const std::string& name) { return add_device<Motor>(name); }
PositionSensor& World::add_position_sensor(const std::string& name) { return add_device<PositionSensor>(name); }
InertialUnit& World::add_inertial_unit(const std::string& name) { return add_device<InertialUnit>(name); }
Gyro& World::add_gyro(const std::string& name) { return add_device<Gyro>(name); }
Accelerometer& World::add_accelerometer(const std::string& name) { return add_device<Accelerometer>(name); }

Node* World::find_node(const std::string& def_name) const {
  auto it = nodes_.find(def_name);
  return it == nodes_.end() ? nullptr : it->second.get();
}

Device* World::find_device(const std::string& name) const {
  auto it = devices_.find(name);
  return it == devices_.end() ? nullptr : it->second.get();
}

void World::log(const std::string& device, const char* call, double value) {
  commands_.push_back(WorldCommand{device, call, value});
}

namespace {
std::mutex& current_mutex() {
  static std::mutex mutex;
  return mutex;
}
std::shared_ptr<World>& current_slot() {
  static std::shared_ptr<World> world;
  return world;
}
}  // namespace

std::shared_ptr<World> World::current() {
  std::lock_guard lock(current_mutex());
  auto& slot = current_slot();
  if (!slot) slot = std::make_shared<World>();
  return slot;
}

void World::make_current(std::shared_ptr<World> world) {
  std::lock_guard lock(current_mutex());
  // Passing nullptr empties the slot, so the next current() call makes a fresh empty world.
  current_slot() = std::move(world);
}

// The world is fixed here, so a later make_current does not move an existing Supervisor.
Supervisor::Supervisor() : world_(World::current()) {}

}  // namespace tarvic_core::webots_controller
