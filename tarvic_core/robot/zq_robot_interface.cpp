#include "tarvic_core/robot/zq_robot_interface.hpp"

#include <fmt/format.h>

#include "tarvic_core/config/zq_config_lookup.hpp"
#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/predefine/zq_robot_name.hpp"
#include "tarvic_core/predefine/zq_robot_type.hpp"
#include "tarvic_core/robot/zq_robot_qelta.hpp"
#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core {

namespace {

// The text of a configuration value as the log shows it: a string as it stands, anything
// else in its printed form; an absent key reads as `fallback`.
std::string value_text(const Json& section, std::string_view key, std::string_view fallback) {
  const Json* value = json_find(section, key);
  return value ? py_str(*value) : std::string(fallback);
}

}  // namespace

RobotInterface& RobotInterface::instance() {
  static RobotInterface* holder = [] {
    auto* made = new RobotInterface();  // never freed: the robot lives as long as the process
    made->select(gl_config().parameters);
    return made;
  }();
  return *holder;
}

void RobotInterface::select(const Json& parameters) {
  if (robot) return;
  auto& logger = Logger::instance();
  static const Json kEmpty = Json::object();
  const Json* found = json_find(parameters, "robot");
  const Json& section = found && found->is_object() ? *found : kEmpty;

  logger.print_info(fmt::format("RobotInterface gl_config.parameters.get('robot').get('name') = {}",
                                value_text(section, "name", "UNKNOWN")));
  logger.print_info(fmt::format("RobotInterface gl_config.parameters.get('robot').get('mechanism') = {}",
                                value_text(section, "mechanism", "UNKNOWN")));

  // Only a string equal to a robot name selects; an absent name selects the robot base.
  const Json* name_value = json_find(section, "name");
  std::optional<std::string> name;
  if (name_value == nullptr) {
    name = std::string(RobotName::BASE);
  } else if (name_value->is_string()) {
    name = name_value->get<std::string>();
  }

  if (name == RobotName::BASE) {
    type = RobotType::BASE;
    robot = std::make_shared<RobotBase>();
    logger.print_info("tarvic-core RobotInterface init RobotBase");
  } else if (name == RobotName::QELTA) {
    type = RobotType::QELTA;
    robot = std::make_shared<RobotQELTA>();
    logger.print_info("tarvic-core RobotInterface init QELTA");
  }

  if (robot) {
    robot->log_info();
  } else {
    logger.print_warning("tarvic-core RobotInterface().instance is None");
  }
}

}  // namespace tarvic_core
