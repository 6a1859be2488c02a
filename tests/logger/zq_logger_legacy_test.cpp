/*
 * Checks the legacy logger's console lines, file records and time formatting. Each fixture logger
 * writes its standard output to a temporary file and runs in a fresh working directory.
 * take_output reads back only the text written since its last call, and log files are read from
 * under that directory. Console text is matched against whole-text regular expressions built from
 * the bracketed stamp and colour sequences. File records are matched against a slash-separated
 * time. The last test checks that the legacy singleton is a different object from the process
 * logger, with level NONE and file logging off.
 */
#include <gtest/gtest.h>

#include <regex>

#include "support/temp_working_directory.hpp"
#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/logger/zq_logger_legacy.hpp"

namespace tarvic_core {
namespace {

using testing_support::read_file;
using testing_support::TempWorkingDirectory;

// kStamp matches the bracketed console stamp, with the year padded by spaces to four characters
// and then milliseconds and microseconds as two three-digit groups. kFileTime is the file record's
// time, which has milliseconds only.
const std::string kStamp = R"(\[[ \d]{4}\.\d\d\.\d\d \d\d:\d\d:\d\d\.\d{3}\.\d{3}\])";
const std::string kFileTime = R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3})";

// A legacy logger of its own in a fresh working directory, its standard output captured.
class LegacyLoggerTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, not in the order of this list, so dir exists before
  // the logger and out exists before it is handed over as standard output. module_folder is what
  // the file set-up later echoes to the console.
  LegacyLoggerTest() : out(std::tmpfile()), logger(legacy::Logger::Environment{.standard_output = out,
                                                                                .module_folder = "/opt/tarvic"}) {}
  ~LegacyLoggerTest() override { std::fclose(out); }

  // What the logger wrote to its standard output since the last call.
  std::string take_output() {
    // Flushing first makes the logger's buffered writes visible to fread. Reading starts at the
    // offset already taken, so each call returns only new text. The final seek back to the end is
    // needed because a stream opened for update must be repositioned between reading and writing.
    std::fflush(out);
    std::string text;
    std::fseek(out, static_cast<long>(taken), SEEK_SET);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
    taken += text.size();
    std::fseek(out, 0, SEEK_END);
    return text;
  }

  TempWorkingDirectory dir;
  std::FILE* out;
  // Number of bytes already returned by take_output, which is the read offset for the next call.
  std::size_t taken = 0;
  legacy::Logger logger;
};

// For every level the enum lists, a fresh logger set to that level must show a levelled line
// exactly when the setting's value is at most the line's severity. A plain print is shown whatever
// the level.
TEST_F(LegacyLoggerTest, LevelledLinesShowFromTheStoredLevel) {
  using Method = void (legacy::Logger::*)(const legacy::PrintOptions&, const std::string&);
  const std::pair<LoggerLevel, Method> methods[] = {
      {LoggerLevel::TRACE, &legacy::Logger::print_trace<std::string>},
      {LoggerLevel::DEBUG, &legacy::Logger::print_debug<std::string>},
      {LoggerLevel::SUCCESS, &legacy::Logger::print_success<std::string>},
      {LoggerLevel::WARNING, &legacy::Logger::print_warning<std::string>},
      {LoggerLevel::ERROR, &legacy::Logger::print_error<std::string>},
      {LoggerLevel::CRITICAL, &legacy::Logger::print_critical<std::string>},
  };
  for (const auto& [setting, name] : enum_entries<LoggerLevel>()) {
    // A capture file of its own keeps each level's output apart from the fixture's. The 8192-byte
    // buffer is then cut down to what fread actually read.
    std::FILE* capture = std::tmpfile();
    legacy::Logger fresh(legacy::Logger::Environment{.standard_output = capture});
    fresh.set_level(setting);
    // Each line carries its severity's name, so the search below can tell which calls reached the
    // output.
    for (const auto& [severity, method] : methods) (fresh.*method)({}, std::string(enum_name(severity)) + "-line");
    fresh.print("plain-line");
    std::fflush(capture);
    std::rewind(capture);
    std::string text(8192, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), capture));
    std::fclose(capture);
    for (const auto& [severity, method] : methods) {
      EXPECT_EQ(text.find(std::string(enum_name(severity)) + "-line") != std::string::npos,
                enum_value(setting) <= enum_value(severity))
          << "level " << name << ", " << enum_name(severity);
    }
    EXPECT_NE(text.find("plain-line\n"), std::string::npos) << name;
  }
}

// One regex covers the whole output in call order: values joined by a space, a custom separator,
// an empty trace line shown under the Info tag, and success shown under HLight as 2.0 True None.
// It also covers a custom end with no newline, so the next stamp follows on the same line, a bare
// print_line, and a JSON array rendered with brackets.
TEST_F(LegacyLoggerTest, ConsoleLinesCarryStampTagAndValues) {
  logger.print_warning("motor", 3);
  logger.print_debug(legacy::PrintOptions{.sep = "-"}, "a", "b");
  logger.print_trace();
  logger.print_success(2.0, true, nullptr);
  logger.print_critical(legacy::PrintOptions{.end = "|"}, "x");
  logger.print_error("e");
  logger.print_line();
  logger.print(legacy::PrintOptions{.sep = ", ", .end = ".\n"}, 1, "two", Json::array({3, "x"}));
  const std::string text = take_output();
  const std::regex expected(kStamp + " \x1b\\[1;34;43m Warning: \x1b\\[0m motor 3\n" +              //
                            kStamp + " \x1b\\[1;31m Debug: \x1b\\[0m a-b\n" +                       //
                            kStamp + " \x1b\\[0m Info:   \x1b\\[0m \n" +                            //
                            kStamp + " \x1b\\[1;30;42m HLight: \x1b\\[0m 2.0 True None\n" +         //
                            kStamp + " \x1b\\[1;37;41m Critical: \x1b\\[0m x\\|" +                  //
                            kStamp + " \x1b\\[1;37;41m Error: \x1b\\[0m e\n" +                      //
                            "\n" +                                                                  //
                            "1, two, \\[3, 'x'\\]\\.\n");
  // regex_match must cover the entire text, so any extra or missing line fails the test.
  EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

// STATE_OFF hides both plain and critical console lines, yet file records written meanwhile still
// reach the log file.
TEST_F(LegacyLoggerTest, StateOffSilencesTheConsoleOnly) {
  logger.set_flag_log_file(true);
  logger.set_state(legacy::Logger::STATE_OFF);
  logger.print("plain");
  logger.print_critical("critical");
  logger.print_log_file_warning("still filed");
  logger.print_log_file_data(Json::array({1}));
  logger.set_state(legacy::Logger::STATE_ON);
  const std::string text = take_output();
  EXPECT_EQ(text.find("plain"), std::string::npos);
  EXPECT_EQ(text.find("critical"), std::string::npos);
  // log_dir is a relative path, so it is joined to the temporary directory.
  const std::string file = read_file(dir.path() / logger.log_dir());
  EXPECT_NE(file.find(" - WARNING - still filed\n"), std::string::npos) << file;
  EXPECT_NE(file.find("],1,\n"), std::string::npos) << file;
}

// 7008 microseconds splits into .007.008 under "us" and becomes .007 under "ms". Under "s" both
// fractional groups are dropped and the date uses dashes. 999999 gives .999.999.
TEST_F(LegacyLoggerTest, TimeStampsPadAsSpecified) {
  std::tm t{};
  t.tm_year = 2024 - 1900, t.tm_mon = 0, t.tm_mday = 2, t.tm_hour = 9, t.tm_min = 5, t.tm_sec = 3;
  const std::tuple<std::string_view, int, const char*> cases[] = {
      {"us", 7008, "[2024.01.02 09:05:03.007.008]"},
      {"ms", 7008, "[2024.01.02 09:05:03.007]"},
      {"s", 7008, "[2024-01-02 09:05:03]"},
      {"us", 999999, "[2024.01.02 09:05:03.999.999]"},
  };
  for (const auto& [unit, us, expected] : cases) {
    EXPECT_EQ(legacy::Logger::format_time_stamp(t, us, unit), expected) << unit;
  }
  // A three-digit year is padded with a leading space to four characters, which is why kStamp
  // allows spaces there.
  t.tm_year = 999 - 1900;
  EXPECT_EQ(legacy::Logger::format_time_stamp(t, 0, "ms"), "[ 999.01.02 09:05:03.000]");
  t.tm_year = 2024 - 1900;
  // With the Windows flag the folder is built under the given folder with backslashes; without it
  // the folder is the relative ./log/ and the given folder is not used.
  EXPECT_EQ(legacy::Logger::log_folder_for(false, "/opt/tarvic", t), "./log/2024/01/");
  EXPECT_EQ(legacy::Logger::log_folder_for(true, "C:\\tarvic", t), "C:\\tarvic\\log\\2024\\01\\");
}

// Before the flag is set, file calls write neither console text nor a folder. Setting the flag
// creates nothing either; the folder and file appear only with the next file call.
TEST_F(LegacyLoggerTest, FileIsSetUpByTheNextCallAfterTheFlag) {
  logger.print_log_file_info("dropped");  // flag never set: nothing at all
  EXPECT_EQ(take_output(), "");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "log"));

  logger.set_flag_log_file(true);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "log"));
  logger.print_log_file_info("first record");
  logger.print_log_file_debug("below the threshold");
  logger.print_log_file_data(Json::array({1, 2, "a"}));
  logger.print_log_file_data(Json::array());
  EXPECT_EQ(logger.is_windows_flag(), false);
  EXPECT_TRUE(std::regex_match(logger.log_dir(), std::regex(R"(\./log/\d{4}/\d\d/\d{4}_\d\d_\d\d_\d\d\.\d\d\.\d\d\.log)")))
      << logger.log_dir();

  const std::string console = take_output();
  const std::string folder = logger.log_dir_path();
  // Each file call made here echoes the module folder and a line with the folder path: the first
  // reports that it created the folder, the second that the folder already existed.
  EXPECT_TRUE(console.starts_with("/opt/tarvic\nLog Created " + folder + "\n/opt/tarvic\nLog Already Existed " +
                                  folder + "\n"))
      << console;

  const std::string banner = " - INFO - \n\n########## The robot is starting !!! ##########\n\n\n\n";
  const std::string file = read_file(dir.path() / logger.log_dir());
  // Every initialisation writes the banner again; DEBUG records are dropped. Calls in
  // one second share the file, so the data lines normally land in it too.
  const std::regex records(kFileTime + banner + kFileTime + " - INFO - first record\n" + kFileTime + banner +
                           "(" + kFileTime + banner + kStamp + ",1,2,a,\n" + kFileTime + banner + kStamp +
                           ",\n)?");
  EXPECT_TRUE(std::regex_match(file, records)) << file;
  // The DEBUG file record falls below the file threshold and is dropped.
  EXPECT_EQ(file.find("below the threshold"), std::string::npos);
}

// instance returns the same object on every call, and that object is separate from the process
// Logger, starting at level NONE with file logging off.
TEST(LegacyLoggerInstance, IsApartFromTheProcessLogger) {
  legacy::Logger& legacy_logger = legacy::Logger::instance();
  EXPECT_EQ(&legacy_logger, &legacy::Logger::instance());
  EXPECT_NE(static_cast<void*>(&legacy_logger), static_cast<void*>(&Logger::instance()));
  EXPECT_EQ(legacy_logger.level(), LoggerLevel::NONE);
  EXPECT_FALSE(legacy_logger.flag_log_file());
}

}  // namespace
}  // namespace tarvic_core
