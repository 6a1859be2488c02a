#pragma once
// The configuration reader. One TarvicConfig per process is reached through gl_config();
// it is read on first use, after main() has recorded the command line.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarvic_core {

using Json = nlohmann::ordered_json;

class TarvicConfig {
 public:
  // Reads `config_file_path` (relative to the working directory), or the file that the
  // recorded command line names when it is nullopt. Ends the process on an unusable file
  // (status 255) or command line (status 2; 0 after printing the help).
  explicit TarvicConfig(std::optional<std::string> config_file_path = std::nullopt);

  // A reader built from an already parsed document, without a file or a command line.
  static std::unique_ptr<TarvicConfig> from_document(const Json& document);

  // Read the working directory, "/" and `path` (joined as text), refine the document and
  // log the result (with secrets masked) when its log_config is true. A file that cannot
  // be read or parsed, or whose top level is not a mapping, ends the process with 255.
  // YAML scalars are typed by YAML 1.1 (see zq_config_yaml.hpp).
  Json read_from_json(const std::string& path = "config.json");
  Json read_from_yaml(const std::string& path = "config.yaml");
  // Returns the refined dictionary and applies its log settings to the logger.
  // A null document yields the defaults with log_config true.
  Json parse_parameters(const Json& parameters = Json());

  Json parameters = Json::object();
  std::string config_dir;

 private:
  struct FromDocument {};
  TarvicConfig(FromDocument, const Json& document);
  enum class Format { JSON, YAML };
  Json read_document(const std::string& path, Format format);
};

// The configuration file that a command line names: the one option --config PATH
// (also --config=PATH and any abbreviation such as --conf), default "config.yaml".
// `arguments` starts with the program name. -h/--help prints the usage and ends the
// process with status 0; any other argument, or --config without a value, prints the
// usage and an error to standard error and ends the process with status 2.
std::string config_path_from_arguments(const std::vector<std::string>& arguments);

// Records the program's arguments (argv[0] included) for the first gl_config() and for
// re-executing the program. Call it at the top of main().
void set_process_arguments(int argc, char** argv);
const std::vector<std::string>& process_arguments();

// The process-wide configuration, read on first use.
TarvicConfig& gl_config();
// The process-wide configuration when one has been read or installed, nullptr before; it
// reads nothing. Drivers that also run in programs without a configuration file look their
// settings up through it and take their defaults when there is none.
const TarvicConfig* gl_config_if_present();
// Installs a configuration in place of the process-wide one (tests and embedding programs).
void gl_config_replace(std::unique_ptr<TarvicConfig> config);

}  // namespace tarvic_core
