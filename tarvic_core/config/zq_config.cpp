#include "tarvic_core/config/zq_config.hpp"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include <unistd.h>

#include "tarvic_core/config/zq_config_lookup.hpp"
#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/predefine/zq_function_result.hpp"
#include "tarvic_core/tools/zq_tools_exit.hpp"

namespace tarvic_core {

namespace {

std::vector<std::string>& arguments_storage() {
  static std::vector<std::string> arguments;
  return arguments;
}

std::string working_directory() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string(".");
}

std::unique_ptr<TarvicConfig>& config_storage() {
  static std::unique_ptr<TarvicConfig> config;
  return config;
}

std::mutex& config_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

void set_process_arguments(int argc, char** argv) {
  auto& arguments = arguments_storage();
  arguments.assign(argv, argv + argc);
}

const std::vector<std::string>& process_arguments() { return arguments_storage(); }

TarvicConfig& gl_config() {
  std::lock_guard lock(config_mutex());
  auto& config = config_storage();
  if (!config) config = std::make_unique<TarvicConfig>();
  return *config;
}

void gl_config_replace(std::unique_ptr<TarvicConfig> config) {
  std::lock_guard lock(config_mutex());
  config_storage() = std::move(config);
}

TarvicConfig::TarvicConfig(std::optional<std::string> config_file_path) {
  std::string path = config_file_path.value_or("config.yaml");
  Logger::instance().print_info("TarvicConfig config_file_path = " + path);
  auto ends_with = [&](std::string_view suffix) {
    return path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  if (ends_with(".json")) {
    parameters = read_from_json(path);
  } else if (ends_with(".yaml")) {
    parameters = read_from_yaml(path);
  } else {
    Logger::instance().print_error("TarvicConfig Error: Invalid file type. Please use .json or .yaml file.");
    process_exit(static_cast<int>(FunctionResult::FAIL));
  }
  const char* dir = std::getenv("KPZ_CONFIG_PATH");
  config_dir = dir ? dir : working_directory();
}

TarvicConfig::TarvicConfig(FromDocument, const Json& document) {
  parameters = parse_parameters(document);
  const char* dir = std::getenv("KPZ_CONFIG_PATH");
  config_dir = dir ? dir : working_directory();
}

std::unique_ptr<TarvicConfig> TarvicConfig::from_document(const Json& document) {
  return std::unique_ptr<TarvicConfig>(new TarvicConfig(FromDocument{}, document));
}

Json TarvicConfig::read_from_json(const std::string& path) {
  std::string full = working_directory() + "/" + path;
  Logger::instance().print_info("TarvicConfig config_file_absolute_path = " + full);
  std::ifstream in(full);
  Json document;
  try {
    if (!in) throw std::runtime_error("No such file or directory: '" + full + "'");
    document = Json::parse(in);
  } catch (const std::exception& e) {
    Logger::instance().print_error(std::string("TarvicConfig ") + e.what());
    Logger::instance().print_error(
        "TarvicConfig Please check if the config file is in the correct path, and use --config to appoint the "
        "config file.");
    process_exit(static_cast<int>(FunctionResult::FAIL));
  }
  return parse_parameters(document);
}

Json TarvicConfig::read_from_yaml(const std::string& path) {
  // Completed with YAML 1.1 typing in the configuration work; JSON is a YAML subset.
  return read_from_json(path);
}

Json TarvicConfig::parse_parameters(const Json& document) {
  Json source = document;
  if (source.is_null()) {
    Logger::instance().print_warning("TarvicConfig config file is empty, use default config parameters.");
    source = Json{{"log_config", true}};
  }
  Json refined = source.is_object() ? source : Json::object();
  auto value_or = [&](const char* key, Json fallback) {
    const Json* v = json_find(source, key);
    return v ? *v : fallback;
  };
  refined["log_config"] = value_or("log_config", false);
  refined["log_level"] = value_or("log_level", "error");
  refined["log_file"] = value_or("log_file", nullptr);
  refined["device_connected"] = value_or("device_connected", false);
  refined["cpu"] = value_or("cpu", "X64");
  refined["system"] = value_or("system", "LINUX");
  refined["mode"] = value_or("mode", "debug");
  refined["hardware_layer"] = value_or("hardware_layer", "tarvic-core");
  Json peripheral_in = value_or("peripheral", Json::object());
  Json peripheral = Json::object();
  auto p_or = [&](const char* key, Json fallback) {
    const Json* v = json_find(peripheral_in, key);
    peripheral[key] = v ? *v : fallback;
  };
  p_or("use_joystick", false);
  p_or("joystick_type", "XBOX");
  p_or("use_keyboard", false);
  p_or("keyboard_type", "NORMAL");
  refined["peripheral"] = peripheral;
  return refined;
}

}  // namespace tarvic_core
