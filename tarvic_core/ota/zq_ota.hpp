#pragma once
// The update client: checks that the update server answers, logs in to it over FTP, fetches
// and sends files, and runs the update cycle that detects a new version by its version file
// and, once requested, fetches and verifies its package.
//
// Nothing is built in: the server address, user, password and the public key that packages
// are checked against come from the "ota" section of the configuration. The password never
// reaches a log line, the FTP trace included.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tarvic_core/comm/zq_comm_corvel_interface.hpp"
#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/predefine/zq_flag_state.hpp"
#include "tarvic_core/predefine/zq_function_result.hpp"

namespace tarvic_core {

struct OtaSettings {
  std::string server_ip;        // IPv4 address; no built-in value
  int server_port = 21;         // FTP control connection
  std::string server_user;      // no built-in value
  std::string server_password;  // no built-in value; never logged or shown
  // PEM file with the Ed25519 public key that every package's detached signature is
  // checked against. Without it no package is ever accepted.
  std::string public_key_file;
  // Connecting, and waiting for any one server reply.
  std::chrono::milliseconds connect_timeout{10000};
  // A transfer that moves no byte for this long is given up.
  std::chrono::milliseconds transfer_stall_timeout{30000};
  // The echo check waits this long for each of its two replies.
  std::chrono::milliseconds echo_timeout{1000};
  // Where the version files and the fetched packages live.
  std::filesystem::path working_directory = ".";
  // The largest file a download takes (the package, its signature); a larger one fails the
  // transfer and nothing of it is kept.
  std::uint64_t max_package_size = 512ULL * 1024 * 1024;

  // The largest version record, and the most text one request's server replies (the
  // welcome text included) may hold: both are a few lines.
  static constexpr std::uint64_t MAX_VERSION_RECORD_SIZE = 64 * 1024;
  static constexpr std::size_t MAX_REPLY_SIZE = 64 * 1024;

  // From the "ota" section: server_ip, server_port, server_user, server_password,
  // public_key_file, the time-outs in seconds connect_timeout, transfer_stall_timeout
  // and echo_timeout, and max_package_size in bytes.
  static OtaSettings from_config();
};

// The "version" of a version record's text ("info.json"); nullopt when the text is no JSON
// object or its version is absent or null.
std::optional<Json> ota_record_version(std::string_view text);
// That version as it would name a directory: a text as it is, a number as JSON writes it;
// nullopt for anything else.
std::optional<std::string> ota_record_version_name(std::string_view text);

// A version name that may become a directory name and part of an FTP command: letters,
// digits, '.', '-' and '_' only, and neither "." nor "..".
bool ota_is_plain_version_name(std::string_view text);

// Two ICMP echo requests to an IPv4 address; true when one was answered within `timeout`.
// Uses an unprivileged ICMP datagram socket where the kernel allows it, else runs the
// system's ping program with a fixed argument list (never through a shell). Anything but
// a dotted IPv4 address is refused without sending.
bool ota_icmp_echo(const std::string& ip, std::chrono::milliseconds timeout);

// Checks a detached Ed25519 signature (the 64 raw bytes) of a file against a PEM public key.
bool ota_verify_signature(const std::filesystem::path& file, const std::filesystem::path& signature,
                          const std::filesystem::path& public_key_pem);

struct OtaInitArgs {
  std::optional<std::string> server_ip;
  std::optional<int> server_port;
  std::optional<std::string> server_user;
  std::optional<std::string> server_password;
};

struct OtaTransferArgs {
  std::optional<std::string> ftp_directory;
  std::optional<std::string> ftp_file;
  std::optional<std::string> loc_directory;
  std::optional<std::string> loc_file;
};

class OTA {
 public:
  // Server layout and local files of the update cycle.
  static constexpr std::string_view SERVER_DIRECTORY = "/tarvic_core/";
  static constexpr std::string_view VERSION_FILE = "info.json";
  static constexpr std::string_view BACKUP_FILE = "info_bak.json";
  static constexpr std::string_view FETCHED_FILE = "info_ftp.json";
  static constexpr std::string_view PACKAGE_FILE = "tarvic-core";
  static constexpr std::string_view SIGNATURE_FILE = "tarvic-core.sig";
  static constexpr std::size_t VERSION_FILE_MAX_LENGTH = 2048;

  // The process-wide client, set up from the configuration on first use, over the
  // process-wide blackboard.
  static OTA& instance();

  explicit OTA(OtaSettings settings, CorvelInterface& board = CorvelInterface::instance());
  ~OTA();
  OTA(const OTA&) = delete;
  OTA& operator=(const OTA&) = delete;

  // Each given argument replaces its setting; SUCCESS.
  FunctionResult init(const OtaInitArgs& args = {});
  // Echo check of `server_ip`; the result is also kept in `flag_server_reachable`.
  FlagState is_server_reachable();
  // Opens the FTP connection (a held one is closed first), logs in and logs the server's
  // welcome text. FAIL when the server cannot be reached or refuses the login.
  FunctionResult connect();
  // One server file into one local file. Local paths are relative to the working directory:
  // "." followed by the local directory, then the file name with no separator added. The
  // file appears only once the transfer is complete; FAIL on any error, and then nothing
  // is left behind. A file larger than `max_package_size` fails the same way.
  FunctionResult download(const OtaTransferArgs& args);
  // One local file to the server; FAIL when the local file does not exist or the transfer
  // fails.
  FunctionResult upload(const OtaTransferArgs& args);
  // One update cycle. FAIL when the server does not answer, a transfer fails, the server's
  // version is not a plain version name, or a fetched package fails its signature check;
  // in each of these cases "info.json" is unchanged and no package is kept.
  FunctionResult run();
  // Closes the connection when one is open; SUCCESS.
  FunctionResult stop();

  // Seam for tests: the echo check, given the address to check.
  using EchoCheck = std::function<bool(const std::string& ip)>;
  void set_echo_check(EchoCheck check);

  const OtaSettings& settings() const { return settings_; }
  bool connected() const;

  std::string download_directory = "./";
  std::string download_file;
  std::string upload_directory = "./";
  std::string upload_file;
  FlagState flag_server_reachable = FlagState::CLEAR;
  FlagState flag_update_avaliable = FlagState::CLEAR;
  FlagState flag_do_update = FlagState::CLEAR;

 private:
  struct Ftp;
  struct LocalTarget {
    std::filesystem::path directory;
    std::filesystem::path file;
  };
  std::optional<LocalTarget> local_target(const OtaTransferArgs& args) const;
  FunctionResult fetch_package(const std::string& version);
  FunctionResult download_at_most(const OtaTransferArgs& args, std::uint64_t limit);
  std::filesystem::path local(std::string_view name) const;

  OtaSettings settings_;
  CorvelInterface& board_;
  EchoCheck echo_check_;
  std::unique_ptr<Ftp> ftp_;
  // The server's current directory as the FTP session knows it (PWD).
  std::string current_directory_ = "/";
};

}  // namespace tarvic_core
