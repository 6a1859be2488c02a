// A configuration file's text: read as YAML (and as JSON), refined with the defaults, and
// the refined dictionary written back as the log's YAML dump, which must read back.
#include <cstdio>
#include <string>

#include "fuzz/fuzz_target.hpp"
#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/config/zq_config_yaml.hpp"

TARVIC_FUZZ_TARGET("config_text") {
  using namespace tarvic_core;
  fuzz::quiet_logger();
  const std::string text(reinterpret_cast<const char*>(data), size);
  Json document;
  try {
    document = yaml_parse(text);
  } catch (const std::runtime_error&) {
    // A refused text: the reader ends the process with its error line.
    document = Json::parse(text, nullptr, false);
    if (document.is_discarded()) return 0;
  }
  if (!document.is_null() && !document.is_object()) return 0;
  // A log file named by the text would be opened in the working directory.
  if (document.is_object()) document.erase("log_file");
  const Json refined = TarvicConfig::from_document(document)->parameters;
  const std::string dump = yaml_block_text(refined, 4);
  // The dump is YAML this reader takes again (values like NaN aside, it is the same data).
  try {
    yaml_parse(dump);
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "the dump does not read back: %s\n%s\n", e.what(), dump.c_str());
    __builtin_trap();
  }
  return 0;
}
