/*
 * Holds the process-wide configuration and the command-line parsing that picks its file. gl_config
 * builds one TarvicConfig under a mutex the first time it is called, reading the arguments that
 * set_process_arguments stored, so those must be recorded before that first call.
 * gl_config_replace and gl_config_if_present use the same storage and lock. A TarvicConfig chooses
 * JSON or YAML by the file's extension, reads and parses it, and passes the document through
 * parse_parameters, which fills in defaults and also sets the logger's level and log file. Errors
 * in the file or on the command line end the process through process_exit instead of returning.
 */
#include "tarvic_core/config/zq_config.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "tarvic_core/config/zq_config_lookup.hpp"
#include "tarvic_core/config/zq_config_yaml.hpp"
#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/predefine/zq_function_result.hpp"
#include "tarvic_core/tools/zq_tools_exit.hpp"
#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core {

namespace {

// Used when no --config is given; it is relative, so read_document resolves it against the working
// directory.
constexpr std::string_view kDefaultConfigPath = "config.yaml";

std::vector<std::string>& arguments_storage() {
  // Function-local statics are built on first use, so they exist no matter which order other
  // files' statics are initialised in.
  static std::vector<std::string> arguments;
  return arguments;
}

std::string working_directory() {
  std::error_code ec;
  auto path = std::filesystem::current_path(ec);
  // If the working directory cannot be read, "." is used, so relative paths still resolve from the
  // process's own directory.
  return ec ? std::string(".") : path.string();
}

std::string configuration_directory() {
  // KPZ_CONFIG_PATH sets only config_dir; the configuration file itself is still looked up from
  // the working directory.
  const char* dir = std::getenv("KPZ_CONFIG_PATH");
  return dir ? std::string(dir) : working_directory();
}

std::unique_ptr<TarvicConfig>& config_storage() {
  static std::unique_ptr<TarvicConfig> config;
  return config;
}

std::mutex& config_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Ends the process with the status of FunctionResult::FAIL; it never returns.
[[noreturn]] void fail_process() { process_exit(enum_value(FunctionResult::FAIL)); }

std::string errno_text(int error, const std::string& path) {
  // The result is the error number, strerror's text and the quoted path, for example "[Errno 2]
  // ..." followed by the path.
  return "[Errno " + std::to_string(error) + "] " + std::strerror(error) + ": " + py_repr(path);
}

// The whole file as text; a failure is described as "[Errno 2] No such file or
// directory: '/path'".
std::string read_text_file(const std::string& path) {
  auto failure = [&](int error) {
    return std::runtime_error(errno_text(error, path));
  };
  // O_CLOEXEC keeps the descriptor out of any program that this process later runs through exec.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw failure(errno);
  struct stat info {};
  // Opening a directory read-only succeeds, so a directory is caught here and reported as EISDIR
  // before any read.
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    throw failure(EISDIR);
  }
  std::string text;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal is retried instead of being treated as an error.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // errno is saved before close, because close may overwrite it.
      int error = errno;
      ::close(fd);
      throw failure(error);
    }
    // A read of 0 bytes marks end of file; the whole file is kept in memory, with no size limit.
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

// ---- command line ------------------------------------------------------------------

std::string usage_line(const std::string& program) { return "usage: " + program + " [-h] [--config CONFIG]\n"; }

// Prints the usage line and then "<program>: error: <message>" to standard error, and exits with
// status 2.
[[noreturn]] void argument_error(const std::string& program, const std::string& message) {
  std::string text = usage_line(program) + program + ": error: " + message + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  process_exit(2);
}

[[noreturn]] void print_help(const std::string& program) {
  std::string text = usage_line(program) +
                     "\n"
                     "Tarvic Config File Parser\n"
                     "\n"
                     "options:\n"
                     "  -h, --help       show this help message and exit\n"
                     "  --config CONFIG  robot control system config file path\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  process_exit(0);
}

// The text counts as a number only when strtod consumes all of it, so "-5", "-1.5e3" and even
// "-inf" are values rather than options, and "--config -5" takes "-5" as the path.
bool looks_like_negative_number(std::string_view text) {
  if (text.size() < 2 || text[0] != '-') return false;
  char* end = nullptr;
  std::string copy(text);
  std::strtod(copy.c_str(), &end);
  return end && *end == '\0';
}

// An argument that the parser takes for an option rather than for a value.
bool looks_like_option(std::string_view text) {
  // A lone "-" is a value, not an option.
  return text.size() > 1 && text[0] == '-' && !looks_like_negative_number(text);
}

}  // namespace

std::string config_path_from_arguments(const std::vector<std::string>& arguments) {
  // With an empty argument list the messages use the name "tarvic"; otherwise they use only the
  // file name of argv[0].
  const std::string program =
      arguments.empty() ? std::string("tarvic") : std::filesystem::path(arguments[0]).filename().string();
  std::string path(kDefaultConfigPath);
  std::vector<std::string> unrecognized;
  bool options_ended = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // The program takes no positional arguments, so any value, and every argument after "--", is
    // collected as unrecognized.
    if (options_ended || !looks_like_option(argument)) {
      unrecognized.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    // Only the exact "-h" is help; other short forms such as "-x" or "-hx" end up unrecognized.
    if (argument == "-h") print_help(program);
    if (!argument.starts_with("--")) {
      unrecognized.push_back(argument);
      continue;
    }
    const std::size_t equals = argument.find('=');
    // The name is the text between "--" and any "="; for example, "--conf=a.yaml" gives the name
    // "conf" and later the path "a.yaml".
    const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    // Any non-empty prefix selects an option, so "--c" means config and "--he" means help; the two
    // names share no first letter, so no prefix is ambiguous. "--=x" gives an empty name and is
    // unrecognized.
    const bool is_config = !name.empty() && std::string_view("config").starts_with(name);
    const bool is_help = !name.empty() && std::string_view("help").starts_with(name);
    if (is_help) {
      // "--help=x" is an error rather than a request for help.
      if (equals != std::string::npos) {
        argument_error(program, "argument -h/--help: ignored explicit argument " +
                                    py_repr(argument.substr(equals + 1)));
      }
      print_help(program);
    }
    if (!is_config) {
      unrecognized.push_back(argument);
      continue;
    }
    if (equals != std::string::npos) {
      // A later --config overwrites an earlier one, so the last one wins; "--config=" gives an
      // empty path, which the constructor then rejects as an invalid file type.
      path = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size() && !looks_like_option(arguments[i + 1])) {
      path = arguments[++i];
    } else {
      argument_error(program, "argument --config: expected one argument");
    }
  }
  // Unknown arguments are reported together only after the scan, so -h anywhere on the line still
  // prints the help first.
  if (!unrecognized.empty()) {
    std::string list;
    for (const auto& item : unrecognized) list += (list.empty() ? "" : " ") + item;
    argument_error(program, "unrecognized arguments: " + list);
  }
  return path;
}

void set_process_arguments(int argc, char** argv) {
  auto& arguments = arguments_storage();
  // Stores argv[0] through argv[argc-1] as strings. If this has not run before the first
  // gl_config, the parser sees an empty list and falls back to "config.yaml".
  arguments.assign(argv, argv + argc);
}

const std::vector<std::string>& process_arguments() { return arguments_storage(); }

TarvicConfig& gl_config() {
  // The first TarvicConfig is built while the lock is held, so concurrent first callers read the
  // file only once; the returned reference is then used without the lock.
  std::lock_guard lock(config_mutex());
  auto& config = config_storage();
  if (!config) config = std::make_unique<TarvicConfig>();
  return *config;
}

const TarvicConfig* gl_config_if_present() {
  std::lock_guard lock(config_mutex());
  return config_storage().get();
}

void gl_config_replace(std::unique_ptr<TarvicConfig> config) {
  std::lock_guard lock(config_mutex());
  // The previous configuration is destroyed here, so references that gl_config or config_section
  // returned earlier must no longer be used.
  config_storage() = std::move(config);
}

TarvicConfig::TarvicConfig(std::optional<std::string> config_file_path) {
  const std::string path = config_file_path ? *config_file_path : config_path_from_arguments(process_arguments());
  Logger::instance().print_info("TarvicConfig config_file_path = " + path);
  // The extension test is case-sensitive: "config.YAML" or "config.yml" ends the process.
  if (path.ends_with(".json")) {
    parameters = read_from_json(path);
  } else if (path.ends_with(".yaml")) {
    parameters = read_from_yaml(path);
  } else {
    Logger::instance().print_error("TarvicConfig Error: Invalid file type. Please use .json or .yaml file.");
    fail_process();
  }
  // config_dir comes from KPZ_CONFIG_PATH or the working directory, not from the directory the
  // file was read from.
  config_dir = configuration_directory();
}

TarvicConfig::TarvicConfig(FromDocument, const Json& document) {
  // No file is read and no path is logged, but parse_parameters still applies the document's log
  // settings to the logger.
  parameters = parse_parameters(document);
  config_dir = configuration_directory();
}

std::unique_ptr<TarvicConfig> TarvicConfig::from_document(const Json& document) {
  return std::unique_ptr<TarvicConfig>(new TarvicConfig(FromDocument{}, document));
}

Json TarvicConfig::read_from_json(const std::string& path) { return read_document(path, Format::JSON); }

Json TarvicConfig::read_from_yaml(const std::string& path) { return read_document(path, Format::YAML); }

Json TarvicConfig::read_document(const std::string& path, Format format) {
  Logger& logger = Logger::instance();
  // An absolute path stands as given; a relative one lies under the working directory.
  const std::string full = std::filesystem::path(path).is_absolute() ? path : working_directory() + "/" + path;
  logger.print_info("TarvicConfig config_file_absolute_path = " + full);
  Json document;
  try {
    const std::string text = read_text_file(full);
    document = format == Format::YAML ? yaml_parse(text) : Json::parse(text);
    // A null document, for example from an empty file, goes on to parse_parameters, which supplies
    // the defaults; a list or a single value at the top is an error.
    if (!document.is_null() && !document.is_object()) {
      throw std::runtime_error(std::string("the configuration document must be a mapping, not ") +
                               (document.is_array() ? "a list" : "a single value"));
    }
  } catch (const std::exception& e) {
    logger.print_error(std::string("TarvicConfig ") + e.what());
    logger.print_error(
        "TarvicConfig Please check if the config file is in the correct path, and use --config to appoint the "
        "config file.");
    fail_process();
  }
  Json refined = parse_parameters(document);
  const Json* log_config = json_find(refined, "log_config");
  // Goes by json_truthy, so in a JSON file log_config: 1 or "x" also turns the dump on.
  if (log_config && json_truthy(*log_config)) {
    const std::string rule(33, '#');
    // yaml_block_text writes '***' in place of the value of any key whose name contains "password"
    // or "secret".
    std::string dump = yaml_block_text(refined, 4);
    if (dump.ends_with('\n')) dump.pop_back();
    logger.print_info(rule);
    logger.print_info(std::string(format == Format::YAML ? "TarvicConfig config.yaml is: "
                                                         : "TarvicConfig config.json is: ") +
                      "\n" + dump);
    logger.print_info(rule);
  }
  return refined;
}

Json TarvicConfig::parse_parameters(const Json& document) {
  Logger& logger = Logger::instance();
  Json source = document;
  if (source.is_null()) {
    logger.print_warning("TarvicConfig config file is empty, use default config parameters.");
    // An empty document acts like {log_config: true}, so read_document logs the full set of
    // defaults.
    source = Json{{"log_config", true}};
  }
  // A document that is neither null nor a mapping (possible through from_document) is replaced by
  // the defaults alone, because each json_find on it returns nullptr.
  Json refined = source.is_object() ? source : Json::object();
  auto value_or = [&](const Json& section, const char* key, Json fallback) {
    const Json* v = json_find(section, key);
    return v ? *v : fallback;
  };

  Json log_level = value_or(source, "log_level", "error");
  // "highlight" is accepted as a name but sets the ERROR level, and it keeps its own name in the
  // refined document.
  static const std::pair<std::string_view, LoggerLevel> kLevels[] = {
      {"none", LoggerLevel::NONE},       {"trace", LoggerLevel::TRACE}, {"debug", LoggerLevel::DEBUG},
      {"info", LoggerLevel::INFO},       {"success", LoggerLevel::SUCCESS}, {"warning", LoggerLevel::WARNING},
      {"error", LoggerLevel::ERROR},     {"highlight", LoggerLevel::ERROR},
  };
  LoggerLevel level = LoggerLevel::ERROR;
  bool accepted = false;
  if (log_level.is_string()) {
    for (const auto& [name, member] : kLevels) {
      // The names are distinct, so at most one entry matches even though the loop does not stop
      // early.
      if (log_level.get_ref<const std::string&>() == name) level = member, accepted = true;
    }
  }
  // An unknown or non-string level, such as "verbose" or 3, is written back as "error", which
  // matches the ERROR level that is set.
  if (!accepted) log_level = "error";
  logger.set_level(level);

  const Json log_file = value_or(source, "log_file", nullptr);
  if (!log_file.is_null()) {
    // Any non-null log_file is turned into text by py_str, so even a number becomes a file name;
    // an absent key or null turns file logging off.
    logger.set_flag_log_file(true, py_str(log_file));
  } else {
    logger.set_flag_log_file(false);
  }

  // Present keys keep their place and value (an ordered_json assignment keeps the
  // position); absent ones follow in this order.
  refined["log_config"] = value_or(source, "log_config", false);
  refined["log_level"] = log_level;
  refined["log_file"] = log_file;
  refined["device_connected"] = value_or(source, "device_connected", false);
  refined["cpu"] = value_or(source, "cpu", "X64");
  refined["system"] = value_or(source, "system", "LINUX");
  refined["mode"] = value_or(source, "mode", "debug");
  refined["hardware_layer"] = value_or(source, "hardware_layer", "tarvic-core");

  // Only the four known keys are carried over; a peripheral entry that is no mapping
  // (also "peripheral:" with nothing after it) counts as an empty one.
  const Json* peripheral_in = json_find(source, "peripheral");
  const Json& peripheral_source = (peripheral_in && peripheral_in->is_object()) ? *peripheral_in : Json::object();
  Json peripheral = Json::object();
  // Unknown peripheral keys are dropped, and values are not type-checked, so use_joystick: "yes"
  // stays a string.
  peripheral["use_joystick"] = value_or(peripheral_source, "use_joystick", false);
  peripheral["joystick_type"] = value_or(peripheral_source, "joystick_type", "XBOX");
  peripheral["use_keyboard"] = value_or(peripheral_source, "use_keyboard", false);
  peripheral["keyboard_type"] = value_or(peripheral_source, "keyboard_type", "NORMAL");
  refined["peripheral"] = peripheral;
  return refined;
}

}  // namespace tarvic_core
