/*
 * Tests configuration reading. TarvicConfig reads a .json or .yaml file, appends the default keys
 * it lacks, sets the process logger's level and file sink from the result, and can dump the result
 * as YAML. A command-line parser picks the file name. Unusable files and arguments end the
 * process. ConfigFileTest writes each file into a fresh working directory, routes the logger's
 * console into a string, and restores the process-wide logger afterwards. Exit paths run as gtest
 * death tests, so each exit ends only a child process.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <regex>

#include <unistd.h>

#include "support/temp_working_directory.hpp"
#include "support/time_scale.hpp"
#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/config/zq_config_lookup.hpp"
#include "tarvic_core/logger/zq_logger.hpp"

namespace tarvic_core {
namespace {

using testing_support::read_file;
using testing_support::TempWorkingDirectory;

constexpr int kFailStatus = 255;  // FunctionResult::FAIL as the system reports it

// Reads one configuration file from a fresh working directory, with the process logger's
// console captured; afterwards the logger is back to the test defaults.
class ConfigFileTest : public ::testing::Test {
 protected:
  // The writer is called with each console line and the opaque pointer, here the address of
  // console.
  ConfigFileTest() {
    Logger::instance().set_console_writer(
        [](std::string_view line, void* out) { *static_cast<std::string*>(out) += line; }, &console);
  }
  // The logger is process-wide, so it is reset here: file sink off, level WARNING, writer removed.
  // Otherwise the callback would keep pointing at this fixture's destroyed string.
  ~ConfigFileTest() override {
    Logger::instance().set_flag_log_file(false);
    Logger::instance().set_level(LoggerLevel::WARNING);
    Logger::instance().set_console_writer(nullptr, nullptr);
  }

  // Writes the content under the given relative name and returns the refined parameters of a
  // TarvicConfig built from that name.
  Json read(const std::string& name, const std::string& content) {
    dir.write_file(name, content);
    return TarvicConfig(name).parameters;
  }
  // Strips ANSI colour sequences (ESC, "[", digits or semicolons, "m") so that checks match plain
  // text.
  std::string plain_console() const { return std::regex_replace(console, std::regex("\033\\[[0-9;]*m"), ""); }

  TempWorkingDirectory dir;
  std::string console;
};

// The defaults in the order they are appended after the file's own keys.
const char* const kDefaults = R"("log_config": false, "log_level": "error", "log_file": null,
    "device_connected": false, "cpu": "X64", "system": "LINUX", "mode": "debug", "hardware_layer": "tarvic-core",
    "peripheral": {"use_joystick": false, "joystick_type": "XBOX", "use_keyboard": false, "keyboard_type": "NORMAL"})";

TEST_F(ConfigFileTest, DocumentsAreRefinedWithTheKeyTableDefaults) {
  struct Case {
    const char* name;
    const char* file;
    const char* content;
    std::string expected;  // JSON text of the refined parameters
  };
  const std::string defaults = kDefaults;
  // For an empty or null document the expected log_config is true rather than false; an empty
  // object keeps false.
  const std::string empty_defaults = std::regex_replace(defaults, std::regex("\"log_config\": false"),
                                                        "\"log_config\": true");
  // Unknown keys stay in file order before the defaults. A present key keeps its place and value,
  // even null. An unquoted yes or On becomes true, while a quoted 'true' stays text. peripheral
  // keeps its place, loses unknown keys and gets its missing keys. A null peripheral becomes the
  // full default mapping.
  const Case cases[] = {
      {"empty yaml", "config.yaml", "", "{" + empty_defaults + "}"},
      {"null json", "config.json", "null", "{" + empty_defaults + "}"},
      {"empty json object", "config.json", "{}", "{" + defaults + "}"},
      {"unknown keys and sections stay, in order, before the defaults", "config.yaml",
       "robot:\n  name: QELTA\n  control_period: 0.0025\nzq_mvk:\n  version: v2\n",
       R"({"robot": {"name": "QELTA", "control_period": 0.0025}, "zq_mvk": {"version": "v2"}, )" + defaults + "}"},
      {"present keys keep place and value; null stays null", "config.yaml",
       "cpu:\nmode: release\ndevice_connected: yes\n",
       R"({"cpu": null, "mode": "release", "device_connected": true, "log_config": false, "log_level": "error",
           "log_file": null, "system": "LINUX", "hardware_layer": "tarvic-core",
           "peripheral": {"use_joystick": false, "joystick_type": "XBOX", "use_keyboard": false,
                          "keyboard_type": "NORMAL"}})"},
      {"quoted booleans stay texts", "config.yaml", "device_connected: 'true'\nsystem: \"on\"\n",
       R"({"device_connected": "true", "system": "on", "log_config": false, "log_level": "error", "log_file": null,
           "cpu": "X64", "mode": "debug", "hardware_layer": "tarvic-core",
           "peripheral": {"use_joystick": false, "joystick_type": "XBOX", "use_keyboard": false,
                          "keyboard_type": "NORMAL"}})"},
      {"peripheral keeps its place and only its four keys", "config.yaml",
       "peripheral:\n  extra: 1\n  keyboard_type: OTHER\n  use_joystick: On\n  joystick_type:\nmode: x\n",
       R"({"peripheral": {"use_joystick": true, "joystick_type": null, "use_keyboard": false, "keyboard_type": "OTHER"},
           "mode": "x", "log_config": false, "log_level": "error", "log_file": null, "device_connected": false,
           "cpu": "X64", "system": "LINUX", "hardware_layer": "tarvic-core"})"},
      {"a peripheral that is no mapping counts as empty", "config.json", R"({"peripheral": null})",
       R"({"peripheral": {"use_joystick": false, "joystick_type": "XBOX", "use_keyboard": false,
           "keyboard_type": "NORMAL"}, "log_config": false, "log_level": "error", "log_file": null,
           "device_connected": false, "cpu": "X64", "system": "LINUX", "mode": "debug",
           "hardware_layer": "tarvic-core"})"},
  };
  for (const auto& c : cases) {
    Json parameters = read(c.file, c.content);
    Json expected = Json::parse(c.expected);
    // The dump texts are compared, so key order is checked along with the values.
    EXPECT_EQ(parameters.dump(), expected.dump()) << c.name;
  }
}

TEST_F(ConfigFileTest, LogLevelNamesMapToLoggerLevels) {
  // Each row gives the written name, the stored name and the resulting level. Only exact
  // lower-case names are kept. "highlight" is stored but gives ERROR. Anything else, including
  // "INFO", "3" and empty text, is stored as "error".
  const std::tuple<const char*, const char*, LoggerLevel> cases[] = {
      {"none", "none", LoggerLevel::NONE},          {"trace", "trace", LoggerLevel::TRACE},
      {"debug", "debug", LoggerLevel::DEBUG},       {"info", "info", LoggerLevel::INFO},
      {"success", "success", LoggerLevel::SUCCESS}, {"warning", "warning", LoggerLevel::WARNING},
      {"error", "error", LoggerLevel::ERROR},       {"highlight", "highlight", LoggerLevel::ERROR},
      {"INFO", "error", LoggerLevel::ERROR},        {"critical", "error", LoggerLevel::ERROR},
      {"3", "error", LoggerLevel::ERROR},           {"", "error", LoggerLevel::ERROR},
  };
  for (const auto& [written, stored, level] : cases) {
    Json parameters = read("config.yaml", std::string("log_level: ") + written + "\n");
    EXPECT_EQ(parameters["log_level"], stored) << written;
    // Reading a file sets the shared logger's level as a side effect.
    EXPECT_EQ(Logger::instance().level(), level) << written;
  }
}

TEST_F(ConfigFileTest, LogFileSwitchesTheLoggerFileSink) {
  read("config.yaml", "log_file: robot\n");
  ASSERT_TRUE(Logger::instance().log_file_name().has_value());
  const std::string name = *Logger::instance().log_file_name();
  // The file name is the given stem, an underscore, eight digits, an underscore, six digits and
  // ".log".
  EXPECT_TRUE(std::regex_match(name, std::regex(R"(robot_\d{8}_\d{6}\.log)"))) << name;
  // A non-zero id means a file is open, and the file itself announces that logging goes to it.
  EXPECT_NE(Logger::instance().logger_file_id(), 0u);
  EXPECT_TRUE(read_file(dir.path() / name).find("| INFO | Logger: log to file " + name) != std::string::npos);

  // An empty log_file value closes the sink: the id drops to 0 and the flag goes false.
  read("config.yaml", "log_file:\n");
  EXPECT_EQ(Logger::instance().logger_file_id(), 0u);
  EXPECT_FALSE(Logger::instance().flag_log_file());
}

TEST_F(ConfigFileTest, DumpIsBlockYamlAfterTheSettingsAndHidesSecrets) {
  read("config.yaml",
       "log_level: info\n"
       "log_config: 1\n"
       "log_file: dump\n"
       "ota:\n"
       "  server: 127.0.0.1\n"
       "  password: hunter2\n");
  // A line of 33 '#' characters is logged before the dump.
  const std::string rule(33, '#');
  // File keys come first in their own order, then the defaults. Nested mappings are indented by
  // four spaces. The password is written as '***'. A log_config of 1 also turns the dump on.
  const std::string dump =
      "TarvicConfig config.yaml is: \n"
      "log_level: info\n"
      "log_config: 1\n"
      "log_file: dump\n"
      "ota:\n"
      "    server: 127.0.0.1\n"
      "    password: '***'\n"
      "device_connected: false\n"
      "cpu: X64\n"
      "system: LINUX\n"
      "mode: debug\n"
      "hardware_layer: tarvic-core\n"
      "peripheral:\n"
      "    use_joystick: false\n"
      "    joystick_type: XBOX\n"
      "    use_keyboard: false\n"
      "    keyboard_type: NORMAL\n";
  const std::string console_text = plain_console();
  EXPECT_NE(console_text.find("| INFO | " + rule + "\n"), std::string::npos) << console_text;
  EXPECT_NE(console_text.find("| INFO | " + dump), std::string::npos) << console_text;
  // The same dump goes into the log file that log_file: dump opened.
  const std::string file = read_file(dir.path() / *Logger::instance().log_file_name());
  EXPECT_NE(file.find(dump), std::string::npos) << file;
  // The real password value appears in neither the console nor the file.
  EXPECT_EQ(console_text.find("hunter2"), std::string::npos);
  EXPECT_EQ(file.find("hunter2"), std::string::npos);

  console.clear();
  // A JSON source is dumped as YAML as well.
  read("config.json", R"({"log_level": "info", "log_config": true})");
  EXPECT_NE(plain_console().find("| INFO | TarvicConfig config.json is: \nlog_level: info\n"), std::string::npos);

  console.clear();
  read("config.json", R"({"log_level": "info"})");
  EXPECT_EQ(plain_console().find("is: "), std::string::npos);  // log_config false: no dump
}

TEST_F(ConfigFileTest, PathsAndDirectoryAreLogged) {
  // INFO is raised so the path lines are not filtered out.
  Logger::instance().set_level(LoggerLevel::INFO);
  dir.write_file("robot.json", "{}");
  console.clear();
  TarvicConfig config("robot.json");
  const std::string text = plain_console();
  EXPECT_NE(text.find("| INFO | TarvicConfig config_file_path = robot.json\n"), std::string::npos) << text;
  // The absolute path is the working directory joined with the relative name.
  EXPECT_NE(text.find("| INFO | TarvicConfig config_file_absolute_path = " + dir.path().string() + "/robot.json\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(config.config_dir, dir.path().string());
}

TEST_F(ConfigFileTest, ConfigDirComesFromTheEnvironment) {
  dir.write_file("config.yaml", "");
  ::setenv("KPZ_CONFIG_PATH", "/opt/robot/config", 1);
  TarvicConfig config("config.yaml");
  ::unsetenv("KPZ_CONFIG_PATH");
  EXPECT_EQ(config.config_dir, "/opt/robot/config");
  // The empty file was still found in the working directory, since it yields the empty-document
  // default true.
  EXPECT_EQ(config.parameters["log_config"], true);  // still read from the working directory
}

// ---- command line ------------------------------------------------------------------

TEST(ConfigCommandLine, AcceptedFormsNameTheFile) {
  // With no argument or only the program name, the file is config.yaml. The prefixes --conf and
  // --c stand for --config. The last --config wins. An empty value or "-" is taken as given.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"prog"}, "config.yaml"},
      {{}, "config.yaml"},
      {{"prog", "--config", "robot.json"}, "robot.json"},
      {{"prog", "--config=robot.json"}, "robot.json"},
      {{"prog", "--conf", "a.yaml"}, "a.yaml"},
      {{"prog", "--c=b.yaml"}, "b.yaml"},
      {{"prog", "--config", "a.yaml", "--config", "b.yaml"}, "b.yaml"},
      {{"prog", "--config=", }, ""},
      {{"prog", "--config", "-"}, "-"},
      {{"prog", "--config", "/etc/robot.yaml"}, "/etc/robot.yaml"},
  };
  for (const auto& [arguments, path] : cases) {
    EXPECT_EQ(config_path_from_arguments(arguments), path) << ::testing::PrintToString(arguments);
  }
}

// Each rejected argument list exits with status 2, writing the usage line and the message. The
// program name is the last component of the first argument.
TEST(ConfigCommandLineDeathTest, RejectedArgumentsEndWithStatusTwo) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"prog", "extra"}, "prog: error: unrecognized arguments: extra"},
      {{"prog", "--config", "a.yaml", "b.yaml"}, "prog: error: unrecognized arguments: b.yaml"},
      {{"prog", "--verbose", "-x"}, "prog: error: unrecognized arguments: --verbose -x"},
      {{"prog", "--config"}, "prog: error: argument --config: expected one argument"},
      {{"prog", "--config", "--other"}, "prog: error: argument --config: expected one argument"},
      {{"/usr/bin/tarvic", "--configs=x"}, "tarvic: error: unrecognized arguments: --configs=x"},
  };
  for (const auto& [arguments, message] : cases) {
    // For example, "/usr/bin/tarvic" gives "tarvic".
    const std::string program = std::filesystem::path(arguments[0]).filename().string();
    // The brackets of the usage line are escaped because the expected text is a regular
    // expression.
    EXPECT_EXIT(config_path_from_arguments(arguments), ::testing::ExitedWithCode(2),
                "usage: " + program + " \\[-h\\] \\[--config CONFIG\\]\n" + message)
        << ::testing::PrintToString(arguments);
  }
}

// In a death-test child: the help goes to standard output, which is sent to standard
// error here so that the death test can read it.
void parse_with_stdout_on_stderr(const std::vector<std::string>& arguments) {
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
  // After dup2, the parser's writes to standard output land on standard error, the stream the
  // death test reads.
  config_path_from_arguments(arguments);
}

TEST(ConfigCommandLineDeathTest, HelpPrintsUsageAndEndsWithStatusZero) {
  // " +" accepts any run of spaces before each option's description.
  const std::string help =
      "usage: prog \\[-h\\] \\[--config CONFIG\\]\n\nTarvic Config File Parser\n\noptions:\n"
      "  -h, --help +show this help message and exit\n"
      "  --config CONFIG +robot control system config file path\n";
  // "--he" is accepted as a prefix of --help.
  for (const char* option : {"-h", "--help", "--he"}) {
    // Help comes first and ends the process before the later argument is rejected.
    EXPECT_EXIT(parse_with_stdout_on_stderr({"prog", option, "extra"}), ::testing::ExitedWithCode(0), help)
        << option;
  }
}

// ---- exit paths --------------------------------------------------------------------

// In a death-test child: a fresh working directory holding `files` (a name ending in "/"
// is a directory), then the reader.
void read_in_fresh_directory(const std::vector<std::pair<std::string, std::string>>& files, const std::string& path,
                             bool console_to_stderr = false) {
  // Console lines go to standard error so the EXPECT_EXIT pattern can match them.
  if (console_to_stderr) {
    Logger::instance().set_console_writer(
        [](std::string_view line, void*) { std::fwrite(line.data(), 1, line.size(), stderr); }, nullptr);
  }
  TempWorkingDirectory dir;
  for (const auto& [name, content] : files) {
    // A trailing slash creates a directory under that name, so the reader is handed a directory in
    // place of a file.
    if (name.ends_with('/')) {
      std::filesystem::create_directory(dir.path() / name);
    } else {
      dir.write_file(name, content);
    }
  }
  TarvicConfig config(path);
}

TEST(ConfigReaderDeathTest, UnusableFilesEndWithStatus255) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::string path;
    std::string logged;
  };
  const std::string check = "TarvicConfig Please check if the config file is in the correct path";
  // Only lower-case .json and .yaml are accepted. Parse errors and a missing file are followed by
  // the path check line. Several YAML documents, a top-level list or a single value are refused. A
  // value that its tag cannot read is refused too.
  const Case cases[] = {
      {"yml extension", {{"config.yml", "a: 1\n"}}, "config.yml",
       "TarvicConfig Error: Invalid file type. Please use .json or .yaml file."},
      {"upper-case extension", {{"config.YAML", "a: 1\n"}}, "config.YAML", "Invalid file type"},
      {"missing file", {}, "config.yaml", "No such file or directory: '.*/config.yaml'(.|\n)*" + check},
      {"directory", {{"robot.yaml/", ""}}, "robot.yaml", "Is a directory"},
      {"empty json", {{"config.json", ""}}, "config.json", "TarvicConfig \\[json.exception.parse_error(.|\n)*" + check},
      {"bad yaml", {{"config.yaml", "a: [1, 2\n"}}, "config.yaml", check},
      {"two yaml documents", {{"config.yaml", "a: 1\n---\nb: 2\n"}}, "config.yaml", "single document"},
      {"top-level list", {{"config.yaml", "- 1\n- 2\n"}}, "config.yaml", "must be a mapping, not a list"},
      {"top-level number", {{"config.json", "42"}}, "config.json", "must be a mapping, not a single value"},
      {"lone comma", {{"config.yaml", ","}}, "config.yaml", "TarvicConfig the text is not valid YAML at line 1(.|\n)*" + check},
      {"tagged integer that is none", {{"config.yaml", "deep:\n  key: !!int 1:99999999999999999999999999:00x\n"}},
       "config.yaml", "TarvicConfig could not read the value '1:99999999999999999999999999:00x' with the tag"},
  };
  const auto started = std::chrono::steady_clock::now();
  for (const auto& c : cases) {
    // First pass: the empty pattern matches any output, so only the status 255 is checked. The
    // second pass checks the messages.
    EXPECT_EXIT(read_in_fresh_directory(c.files, c.path), ::testing::ExitedWithCode(kFailStatus), "") << c.name;
  }
  // The error lines go to the console (standard output); the child sends its console to
  // standard error, where the death test can read them.
  for (const auto& c : cases) {
    EXPECT_EXIT(read_in_fresh_directory(c.files, c.path, true), ::testing::ExitedWithCode(kFailStatus), c.logged)
        << c.name;
  }
  // Two death tests per case, each a fresh process: none may hang on its text.
  EXPECT_LT(std::chrono::steady_clock::now() - started,
            testing_support::scaled(std::chrono::seconds(2 * std::size(cases))));
}

TEST_F(ConfigFileTest, QuotedTextsShapedLikeHugeNumbersAreDumpedNotResolved) {
  const Json parameters = read("config.yaml", "log_config: true\nlog_level: info\nnote: '99999999999999999999:00'\n"
                                              "plain: 99999999999999999999:00\n");
  EXPECT_EQ(parameters["note"], "99999999999999999999:00");
  // The unquoted value is read as a base-60 number: 99999999999999999999 × 60 + 00 =
  // 5999999999999999999940, held as a double.
  EXPECT_DOUBLE_EQ(parameters["plain"].get<double>(), 5999999999999999999940.0);
  // The quoted text is dumped with its quotes, so reading the dump back does not turn it into a
  // number.
  EXPECT_NE(plain_console().find("note: '99999999999999999999:00'\n"), std::string::npos) << plain_console();
}

// An absolute path names the file as it stands; a relative one lies under the working
// directory.
TEST_F(ConfigFileTest, AbsolutePathIsUsedAsItStandsAndARelativeOneIsJoined) {
  std::filesystem::create_directories(dir.path() / "etc");
  dir.write_file("etc/robot.yaml", "mode: relative\n");
  // The absolute file lives in a second temporary directory, away from the relative one.
  TempWorkingDirectory elsewhere;
  elsewhere.write_file("robot.yaml", "mode: absolute\n");
  const std::string absolute = (elsewhere.path() / "robot.yaml").string();
  // dir is made the working directory again, so the relative path below resolves under it.
  std::filesystem::current_path(dir.path());
  Logger::instance().set_level(LoggerLevel::INFO);
  EXPECT_EQ(TarvicConfig(absolute).parameters["mode"], "absolute");
  EXPECT_NE(plain_console().find("TarvicConfig config_file_absolute_path = " + absolute + "\n"), std::string::npos);
  // The relative path is joined to the working directory and finds the file under etc.
  EXPECT_EQ(TarvicConfig("etc/robot.yaml").parameters["mode"], "relative");
}

// In a death-test child: the first gl_config() after recording `argument` as the only
// argument; exits 0 when the robot name read is QELTA.
void first_use_with_argument(std::string argument) {
  TempWorkingDirectory dir;
  dir.write_file("robot.json", R"({"robot": {"name": "QELTA"}})");
  std::string program = "prog";
  // A C-style argument array ending in a null pointer, as main receives.
  char* argv[] = {program.data(), argument.data(), nullptr};
  set_process_arguments(2, argv);
  // Cleared, so the lookup below is the first use and reads the recorded arguments.
  gl_config_replace(nullptr);
  // config_section goes through the process configuration, and the exit status reports whether the
  // expected robot name was read.
  std::exit(json_string_or(config_section("robot"), "name", "") == "QELTA" ? 0 : 1);
}

TEST(ConfigReaderDeathTest, FirstUseReadsTheRecordedCommandLine) {
  // "--conf=" is accepted as a prefix of --config. An unknown option ends the first use with
  // status 2.
  EXPECT_EXIT(first_use_with_argument("--conf=robot.json"), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(first_use_with_argument("--bogus"), ::testing::ExitedWithCode(2), "unrecognized arguments: --bogus");
}

}  // namespace
}  // namespace tarvic_core
