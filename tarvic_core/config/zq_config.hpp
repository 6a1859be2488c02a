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
  // recorded command line names when it is nullopt. Ends the process on an unusable file.
  explicit TarvicConfig(std::optional<std::string> config_file_path = std::nullopt);

  // A reader built from an already parsed document, without a file or a command line.
  static std::unique_ptr<TarvicConfig> from_document(const Json& document);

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
};

// Records the program's arguments (argv[0] included) for the first gl_config() and for
// re-executing the program. Call it at the top of main().
void set_process_arguments(int argc, char** argv);
const std::vector<std::string>& process_arguments();

// The process-wide configuration, read on first use.
TarvicConfig& gl_config();
// Installs a configuration in place of the process-wide one (tests and embedding programs).
void gl_config_replace(std::unique_ptr<TarvicConfig> config);

}  // namespace tarvic_core
