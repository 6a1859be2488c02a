/*
 * Implements an update client that checks that a server answers ICMP echo, talks FTP to it through
 * libcurl and checks package signatures with OpenSSL. OtaSettings is filled from the "ota"
 * configuration section, and init may override the server fields. connect configures one curl
 * handle, and download and upload reuse it: each sets only its URL and transfer callbacks, then
 * resets them. current_directory_ starts as the login directory and follows each successful
 * transfer; relative server directories are resolved against it. run needs a prior successful
 * connect. Each cycle it publishes flags, fetches the server's version record, compares it with
 * the local one and, when an update is requested, fetches and verifies the package before renaming
 * the fetched record over the local one.
 */
#include "tarvic_core/ota/zq_ota.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "tarvic_core/config/zq_config_lookup.hpp"
#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/tools/zq_tools_socket.hpp"

// Passed to posix_spawn so that ping inherits this process's environment.
extern char** environ;

namespace tarvic_core {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

Logger& log() { return Logger::instance(); }

// Reads a number of seconds and returns whole milliseconds. The fallback is also the default,
// given in seconds, so 10000 ms is looked up as 10.0. For example, 2.5 gives 2500 ms, while 0 or
// -1 gives the fallback.
std::chrono::milliseconds seconds_setting(const Json& section, std::string_view key,
                                          std::chrono::milliseconds fallback) {
  const double seconds = json_number_or(section, key, fallback.count() / 1000.0);
  // Written as a negation so that NaN falls back too, not only zero and negatives.
  if (!(seconds > 0)) return fallback;
  return std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0));
}

// Only a dotted-decimal IPv4 address makes inet_pton return 1; host names and IPv6 text are
// refused.
bool is_ipv4(const std::string& ip) {
  in_addr address{};
  return inet_pton(AF_INET, ip.c_str(), &address) == 1;
}

// Control characters would end an FTP command early and start another one.
bool has_control_character(std::string_view text) {
  for (unsigned char c : text) {
    // This covers CR and LF, which end an FTP command line; a space (0x20) is allowed.
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

// ---- echo check ----

std::uint16_t icmp_checksum(const unsigned char* data, std::size_t size) {
  // Computes the Internet checksum: big-endian 16-bit words are summed, an odd last byte is padded
  // with a zero low byte, carries are folded back in and the result is complemented. For sequence
  // 1 the words are 0x0800 and 0x0001, so the sum is 0x0801 and the checksum is 0xF7FE.
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < size; i += 2) sum += (data[i] << 8) | data[i + 1];
  if (size % 2) sum += data[size - 1] << 8;
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  // The cast keeps the low 16 bits of the complemented 32-bit sum.
  return static_cast<std::uint16_t>(~sum);
}

// nullopt when the kernel does not offer unprivileged ICMP datagram sockets to this user.
std::optional<bool> echo_by_datagram_socket(const std::string& ip, std::chrono::milliseconds timeout) {
  // The socket is non-blocking, so recv is only reached after wait_readable reports data.
  net::FileDescriptor socket_fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP));
  // Returning nullopt rather than false is what makes the caller fall back to the ping program.
  if (!socket_fd.valid()) return std::nullopt;
  sockaddr_in target{};
  target.sin_family = AF_INET;
  inet_pton(AF_INET, ip.c_str(), &target.sin_addr);
  // Two requests are sent, each with its own full timeout, so a silent host costs about twice the
  // timeout.
  for (std::uint16_t sequence = 1; sequence <= 2; ++sequence) {
    // Type 8 (echo request), code 0; the kernel sets the identifier of a datagram socket.
    std::array<unsigned char, 16> request{8, 0, 0, 0, 0, 0, static_cast<unsigned char>(sequence >> 8),
                                          static_cast<unsigned char>(sequence & 0xff)};
    // The checksum is computed while its own field is still zero, then stored big-endian in bytes
    // 2 and 3.
    const std::uint16_t checksum = icmp_checksum(request.data(), request.size());
    request[2] = static_cast<unsigned char>(checksum >> 8);
    request[3] = static_cast<unsigned char>(checksum & 0xff);
    // A send failure gives a definite false, so the ping program is not tried.
    if (::sendto(socket_fd.get(), request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&target),
                 sizeof target) < 0) {
      return false;
    }
    const auto deadline = net::Clock::now() + timeout;
    // Replies that do not match are skipped until the deadline, for example a late answer to the
    // first request while the second one waits.
    while (net::wait_readable(socket_fd.get(), deadline) == net::WaitStatus::READY) {
      std::array<unsigned char, 512> reply{};
      // A failed recv returns a negative count, which fails the n >= 8 test below.
      const ssize_t n = ::recv(socket_fd.get(), reply.data(), reply.size(), 0);
      // Type 0 (echo reply) answering this request.
      if (n >= 8 && reply[0] == 0 && ((reply[6] << 8) | reply[7]) == sequence) return true;
    }
  }
  return false;
}

// Runs the system ping with a fixed argument vector and all output discarded; only its exit status
// counts.
bool echo_by_ping_program(const std::string& ip, std::chrono::milliseconds timeout) {
  const char* program = nullptr;
  // The first executable at one of these fixed paths is used; PATH is not searched.
  for (const char* candidate : {"/usr/bin/ping", "/bin/ping", "/usr/sbin/ping", "/sbin/ping"}) {
    if (::access(candidate, X_OK) == 0) {
      program = candidate;
      break;
    }
  }
  if (!program) {
    log().print_error("OTA echo check: no ping program found");
    return false;
  }
  // The timeout is rounded up to whole seconds, at least 1: 1000 ms gives "1", 1500 ms gives "2"
  // and 0 gives "1".
  const std::string wait_seconds = std::to_string(std::max<long long>(1, (timeout.count() + 999) / 1000));
  std::vector<std::string> arguments{program, "-n", "-q", "-c", "2", "-i", "0.2", "-W", wait_seconds, ip};
  std::vector<char*> argv;
  // argv points into the strings in arguments, which must stay alive until posix_spawn returns.
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // All three standard streams go to /dev/null, so ping writes nothing to this process's terminal
  // or logs.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ);
  // The file actions are destroyed whether or not the spawn succeeded.
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    log().print_error(fmt::format("OTA echo check: cannot start {}", program));
    return false;
  }
  // Bounded wait: ping ends by itself after its own waits; a stuck one is killed.
  const auto deadline = std::chrono::steady_clock::now() + 2 * timeout + 2s;
  int status = 0;
  for (;;) {
    // WNOHANG lets the wait be polled every 10 ms against the deadline. With a 1000 ms timeout,
    // the deadline is 4 s after the start.
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    // An interrupted waitpid is retried; any other error gives up without killing the child.
    if (done < 0 && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(10ms);
  }
  // Only a normal exit with status 0 counts as answered; a signal or a nonzero exit gives false.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ---- files ----

// The text that names a version in paths: a string as it is, a number as JSON writes it.
std::optional<std::string> version_text(const Json& version) {
  // A number is written the way JSON writes it, so 3 becomes "3" and 1.5 becomes "1.5".
  if (version.is_string()) return version.get<std::string>();
  if (version.is_number()) return version.dump();
  return std::nullopt;
}

// Reads at most VERSION_FILE_MAX_LENGTH (2048) bytes, so a longer file is cut at that length
// before parsing. A missing file gives nullopt.
std::optional<Json> read_version(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(OTA::VERSION_FILE_MAX_LENGTH, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // gcount is the number of bytes actually read, so a short file shrinks the buffer to its real
  // length.
  text.resize(static_cast<std::size_t>(in.gcount()));
  return ota_record_version(text);
}

// An fsync on the directory makes a rename inside it durable. A directory that cannot be opened is
// silently skipped.
void sync_directory(const fs::path& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

std::optional<std::string> read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// ---- libcurl ----

void curl_global() {
  // call_once makes curl_global_init run once per process, even when first connects race on
  // several threads.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// "/a/b" + "c d" as the path of an ftp:// URL that names it from the root ("%2F" first),
// each segment escaped.
std::string url_path(CURL* handle, const std::string& absolute) {
  // Example: "/tarvic_core/1.2/tarvic-core" becomes "/%2Ftarvic_core/1.2/tarvic-core". "%2F" makes
  // the path start from the server root, not from the login directory.
  std::string url = "/%2F";
  std::size_t start = 1;
  // Scanning starts after the leading '/'. Using <= lets the segment after the last '/' be
  // handled; an empty segment, as from "//" or a trailing '/', adds no text, though its '/' is
  // kept.
  while (start <= absolute.size()) {
    std::size_t end = absolute.find('/', start);
    if (end == std::string::npos) end = absolute.size();
    const std::string segment = absolute.substr(start, end - start);
    if (!segment.empty()) {
      char* escaped = curl_easy_escape(handle, segment.c_str(), static_cast<int>(segment.size()));
      // When escaping fails, the segment is dropped rather than sent unescaped.
      url += escaped ? escaped : "";
      curl_free(escaped);
    }
    if (end < absolute.size()) url += '/';
    start = end + 1;
  }
  return url;
}

// A server directory as an absolute path with one trailing '/'.
std::string absolute_directory(const std::string& current, const std::string& directory) {
  // Examples: current "/home" with directory "up" gives "/home/up/", and directory "/x//y" gives
  // "/x/y/".
  const std::string joined = (directory.starts_with('/') ? directory : current + "/" + directory) + "/";
  std::string path;
  for (char c : joined) {
    // A '/' is skipped when the path already ends in one, which collapses runs of slashes.
    if (!(c == '/' && path.ends_with('/'))) path += c;
  }
  return path;
}

// The directory as PWD names it: no trailing '/', except the root.
std::string pwd_form(std::string path) {
  while (path.size() > 1 && path.ends_with('/')) path.pop_back();
  // For example, "/a/b/" becomes "/a/b", and "/" stays "/".
  return path;
}

}  // namespace

// ---- settings and helpers ----

OtaSettings OtaSettings::from_config() {
  const Json& section = config_section("ota");
  OtaSettings settings;
  settings.server_ip = json_string_or(section, "server_ip", "");
  // An absent port keeps the default of 21; the range is checked only in connect.
  settings.server_port = static_cast<int>(json_int_or(section, "server_port", settings.server_port));
  settings.server_user = json_string_or(section, "server_user", "");
  settings.server_password = json_string_or(section, "server_password", "");
  settings.public_key_file = json_string_or(section, "public_key_file", "");
  settings.connect_timeout = seconds_setting(section, "connect_timeout", settings.connect_timeout);
  settings.transfer_stall_timeout =
      seconds_setting(section, "transfer_stall_timeout", settings.transfer_stall_timeout);
  settings.echo_timeout = seconds_setting(section, "echo_timeout", settings.echo_timeout);
  const long long max_package_size =
      json_int_or(section, "max_package_size", static_cast<long long>(settings.max_package_size));
  // Zero or a negative value keeps the default of 512 MiB.
  if (max_package_size > 0) settings.max_package_size = static_cast<std::uint64_t>(max_package_size);
  return settings;
}

std::optional<Json> ota_record_version(std::string_view text) {
  // Parsed without throwing, so text that is not valid JSON yields no version instead of an
  // exception.
  const Json document = Json::parse(text.begin(), text.end(), nullptr, false);
  const Json* version = json_find(document, "version");
  // {"version": null} is treated the same as having no version.
  if (!version || version->is_null()) return std::nullopt;
  return *version;
}

std::optional<std::string> ota_record_version_name(std::string_view text) {
  const auto version = ota_record_version(text);
  if (!version) return std::nullopt;
  return version_text(*version);
}

bool ota_is_plain_version_name(std::string_view text) {
  // "." and ".." are refused because as directory names they would mean the current or the parent
  // directory.
  if (text.empty() || text == "." || text == "..") return false;
  for (char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_';
    if (!plain) return false;
  }
  return true;
}

bool ota_icmp_echo(const std::string& ip, std::chrono::milliseconds timeout) {
  if (!is_ipv4(ip)) return false;
  // A datagram-socket answer, true or false, is final; only nullopt falls back to ping.
  if (auto answered = echo_by_datagram_socket(ip, timeout)) return *answered;
  return echo_by_ping_program(ip, timeout);
}

bool ota_verify_signature(const fs::path& file, const fs::path& signature, const fs::path& public_key_pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> key_file(BIO_new_file(public_key_pem.c_str(), "r"), BIO_free);
  if (!key_file) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      PEM_read_bio_PUBKEY(key_file.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
  // Only an Ed25519 key is accepted; a key of any other type fails the check.
  if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return false;
  const auto signature_bytes = read_whole(signature);
  const auto content = read_whole(file);
  // The signature file must be exactly 64 raw bytes. The whole package is held in memory, up to
  // max_package_size.
  if (!signature_bytes || signature_bytes->size() != 64 || !content) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // Ed25519 is verified in one shot, so no digest is given to the init call.
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature_bytes->data()),
                          signature_bytes->size(), reinterpret_cast<const unsigned char*>(content->data()),
                          content->size()) == 1;
}

// ---- the FTP session ----

struct OTA::Ftp {
  // Owned by this struct and released in its destructor; every request of the session reuses it.
  CURL* handle = nullptr;
  std::string password;  // only to mask it in the trace
  std::string welcome;
  bool welcome_complete = false;
  // Reset by perform, so the reply cap counts one request at a time.
  std::size_t reply_bytes = 0;  // of the request under way
  bool reply_too_long = false;
  // Registered as the curl error buffer in connect; perform clears it before each request.
  char error[CURL_ERROR_SIZE] = {};

  // Where a download writes, and how much it may.
  struct Sink {
    std::FILE* file;
    std::uint64_t limit;
    std::uint64_t written = 0;
    bool too_large = false;
  };

  Ftp() : handle(curl_easy_init()) {}
  ~Ftp() {
    if (handle) curl_easy_cleanup(handle);
  }
  Ftp(const Ftp&) = delete;
  Ftp& operator=(const Ftp&) = delete;

  // A "PASS " command line is replaced whole. Elsewhere, each occurrence of the password becomes
  // "****", and the search resumes after the inserted mask. An empty password skips that search,
  // because it would match at every position.
  std::string masked(std::string line) const {
    if (line.starts_with("PASS ")) line = "PASS ****";
    if (!password.empty()) {
      for (std::size_t at = line.find(password); at != std::string::npos; at = line.find(password, at + 4)) {
        line.replace(at, password.size(), "****");
      }
    }
    return line;
  }

  // The FTP exchange, line by line, at DEBUG, the password masked.
  static int trace(CURL*, curl_infotype type, char* data, std::size_t size, void* self) {
    // Only informational text and command and reply lines are traced; transferred data is not.
    const char* prefix = type == CURLINFO_TEXT ? "* " : type == CURLINFO_HEADER_IN ? "< " :
                         type == CURLINFO_HEADER_OUT                             ? "> " : nullptr;
    if (!prefix) return 0;
    const std::string_view text(data, size);
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      std::string line(text.substr(start, end - start));
      if (line.ends_with('\r')) line.pop_back();
      if (!line.empty()) {
        log().print_debug(fmt::format("OTA ftp {}{}", prefix, static_cast<Ftp*>(self)->masked(line)));
      }
      start = end + 1;
    }
    return 0;
  }

  // Server replies; the first complete one is the welcome text.
  static std::size_t reply(char* data, std::size_t size, std::size_t count, void* self_pointer) {
    auto* self = static_cast<Ftp*>(self_pointer);
    // A server that talks without end (a welcome of endless "220-" lines) is cut off.
    self->reply_bytes += size * count;
    if (self->reply_bytes > OtaSettings::MAX_REPLY_SIZE) {
      self->reply_too_long = true;
      return 0;
    }
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // Collects text only until the first complete reply. For example, "220-Hello" continues the
    // welcome and "220 Ready" ends it.
    if (!self->welcome_complete) {
      if (!self->welcome.empty()) self->welcome += '\n';
      self->welcome += line;
      // The last line of a reply has a blank after its three-digit code.
      if (line.size() >= 4 && line[3] == ' ') self->welcome_complete = true;
    }
    return size * count;
  }

  // Counts every downloaded byte against the limit. Comparing with limit - written cannot
  // overflow, because written never exceeds limit. With a limit of 100 and 90 bytes written, a
  // block of 20 is refused.
  static std::size_t write_block(char* data, std::size_t size, std::size_t count, void* sink_pointer) {
    auto* sink = static_cast<Sink*>(sink_pointer);
    const std::size_t bytes = size * count;
    if (bytes > sink->limit - sink->written) {
      sink->too_large = true;
      return 0;  // ends the transfer with a write error
    }
    sink->written += bytes;
    // A short fwrite returns fewer bytes than were given, which curl treats as a write error.
    return std::fwrite(data, 1, bytes, sink->file);
  }
  static std::size_t read_block(char* data, std::size_t size, std::size_t count, void* file) {
    // Returns 0 at end of file, which ends the upload.
    return std::fread(data, size, count, static_cast<std::FILE*>(file));
  }

  // Runs one request; FAIL with an error line naming `what` when it does not complete.
  // `explained` tells a failure that the caller reports itself.
  FunctionResult perform(std::string_view what, const std::function<bool(CURLcode)>& explained = {}) {
    // Clears the per-request state, so an error text or reply count from an earlier request cannot
    // leak into this one.
    error[0] = '\0';
    reply_bytes = 0;
    reply_too_long = false;
    const CURLcode code = curl_easy_perform(handle);
    if (code == CURLE_OK) return FunctionResult::SUCCESS;
    // When the caller's check returns true, it has already logged the failure, so the generic
    // messages below are skipped.
    if (explained && explained(code)) return FunctionResult::FAIL;
    if (reply_too_long) {
      log().print_error(fmt::format("OTA {} failed: the server's replies exceed {} bytes", what,
                                    OtaSettings::MAX_REPLY_SIZE));
      return FunctionResult::FAIL;
    }
    log().print_error(fmt::format("OTA {} failed: {}{}{}", what, curl_easy_strerror(code),
                                  error[0] ? ": " : "", masked(error)));
    return FunctionResult::FAIL;
  }
};

// ---- the client ----

OTA& OTA::instance() {
  // Built on first use from the configuration; a function-local static is initialised only once,
  // even when threads race.
  static OTA client(OtaSettings::from_config());
  return client;
}

OTA::OTA(OtaSettings settings, CorvelInterface& board)
    : settings_(std::move(settings)),
      board_(board),
      echo_check_([this](const std::string& ip) { return ota_icmp_echo(ip, settings_.echo_timeout); }) {}

OTA::~OTA() = default;

void OTA::set_echo_check(EchoCheck check) { echo_check_ = std::move(check); }

bool OTA::connected() const { return ftp_ != nullptr; }

fs::path OTA::local(std::string_view name) const { return settings_.working_directory / name; }

// Nothing is validated here, and an open session keeps its old settings; connect checks and
// applies them.
FunctionResult OTA::init(const OtaInitArgs& args) {
  if (args.server_ip) settings_.server_ip = *args.server_ip;
  if (args.server_port) settings_.server_port = *args.server_port;
  if (args.server_user) settings_.server_user = *args.server_user;
  if (args.server_password) settings_.server_password = *args.server_password;
  return FunctionResult::SUCCESS;
}

FlagState OTA::is_server_reachable() {
  // The server that init configured; an address that is no IPv4 address never answers.
  const bool answered = is_ipv4(settings_.server_ip) && echo_check_(settings_.server_ip);
  // Recorded here so that run can publish the result on the next cycle.
  flag_server_reachable = answered ? FlagState::SET : FlagState::CLEAR;
  return flag_server_reachable;
}

FunctionResult OTA::connect() {
  // Any held session is closed first, so a failed connect leaves the client disconnected.
  ftp_.reset();
  if (!is_ipv4(settings_.server_ip) || settings_.server_port <= 0 || settings_.server_port > 65535) {
    log().print_error("OTA connect: the update server address and port are not configured");
    return FunctionResult::FAIL;
  }
  curl_global();
  auto ftp = std::make_unique<Ftp>();
  // Fails when curl_easy_init could not create a handle.
  if (!ftp->handle) return FunctionResult::FAIL;
  // Kept only so that the trace and error texts can mask the password.
  ftp->password = settings_.server_password;
  CURL* h = ftp->handle;
  // Rounds milliseconds up to whole seconds, at least 1: 10000 ms gives 10, and 1 ms gives 1.
  const auto seconds = [](std::chrono::milliseconds t) { return std::max<long>(1, static_cast<long>((t.count() + 999) / 1000)); };
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, ftp->error);
  // Stops curl from using signals for its timeouts, which a multithreaded process cannot tolerate.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // Only ftp is allowed, so no URL this handle fetches can switch to another protocol.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(h, CURLOPT_USERNAME, settings_.server_user.c_str());
  curl_easy_setopt(h, CURLOPT_PASSWORD, settings_.server_password.c_str());
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.connect_timeout.count()));
  curl_easy_setopt(h, CURLOPT_FTP_RESPONSE_TIMEOUT, seconds(settings_.connect_timeout));
  // Together with the next option, a transfer slower than 1 byte per second for the whole stall
  // time is aborted.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, seconds(settings_.transfer_stall_timeout));
  // Sends one CWD to the whole directory before acting on the file, instead of one CWD per path
  // segment.
  curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
  curl_easy_setopt(h, CURLOPT_TRANSFERTEXT, 0L);
  // Verbose mode has to be on for curl to call the trace function at all.
  curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &Ftp::trace);
  curl_easy_setopt(h, CURLOPT_DEBUGDATA, ftp.get());
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Ftp::reply);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, ftp.get());
  const std::string url = fmt::format("ftp://{}:{}/", settings_.server_ip, settings_.server_port);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // With no body, this request only logs in and reaches the root; nothing is transferred. The
  // option is reset right after it, so later requests transfer data.
  curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  if (ftp->perform("connect") != FunctionResult::SUCCESS) return FunctionResult::FAIL;
  curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
  const char* entry = nullptr;
  // The login directory as the server reported it; null or empty falls back to "/".
  curl_easy_getinfo(h, CURLINFO_FTP_ENTRY_PATH, &entry);
  current_directory_ = entry && *entry ? entry : "/";
  log().print_info("OTA connect: " + ftp->welcome);
  // The session is stored only after a successful login, so connected() means logged in.
  ftp_ = std::move(ftp);
  return FunctionResult::SUCCESS;
}

FunctionResult OTA::stop() {
  ftp_.reset();
  return FunctionResult::SUCCESS;
}

// The local directory and file fall back to the server ones when not given. Both must resolve, or
// the result is nullopt.
std::optional<OTA::LocalTarget> OTA::local_target(const OtaTransferArgs& args) const {
  const auto& directory = args.loc_directory ? args.loc_directory : args.ftp_directory;
  const auto& file = args.loc_file ? args.loc_file : args.ftp_file;
  if (!directory || !file) return std::nullopt;
  // Example: working directory ".", directory "/1.2/" and file "tarvic-core" give
  // "././1.2/tarvic-core". A directory "/x" with file "f" gives "././xf", because no separator is
  // added.
  const std::string directory_text = "." + *directory;
  return LocalTarget{settings_.working_directory / directory_text,
                     settings_.working_directory / (directory_text + *file)};
}

// Regular downloads are capped at max_package_size; run uses a smaller cap for the version record.
FunctionResult OTA::download(const OtaTransferArgs& args) { return download_at_most(args, settings_.max_package_size); }

FunctionResult OTA::download_at_most(const OtaTransferArgs& args, std::uint64_t limit) {
  if (!ftp_) {
    log().print_error("OTA download: not connected");
    return FunctionResult::FAIL;
  }
  const auto target = local_target(args);
  if (!target) {
    log().print_error("OTA download: no local directory or file name given");
    return FunctionResult::FAIL;
  }
  // Without a server directory, the current one is used. Without a file name, download_file keeps
  // its previous value.
  download_directory = args.ftp_directory ? *args.ftp_directory : current_directory_;
  if (args.ftp_file) download_file = *args.ftp_file;
  // CR or LF in a path would end the FTP command early, so such paths are refused before anything
  // is sent.
  if (has_control_character(download_directory) || has_control_character(download_file) || download_file.empty()) {
    log().print_error("OTA download: the server path is not a plain path");
    return FunctionResult::FAIL;
  }
  std::error_code ec;
  // Only the last directory level is created; a missing parent makes this fail through ec.
  if (!fs::is_directory(target->directory, ec)) fs::create_directory(target->directory, ec);
  if (ec) {
    log().print_error(fmt::format("OTA download: cannot create {}: {}", target->directory.string(), ec.message()));
    return FunctionResult::FAIL;
  }
  // The file appears under its name only once it is complete.
  const fs::path partial = target->file.string() + ".part";
  // "w" truncates any stale partial file. The "e" flag opens it close-on-exec, so a spawned ping
  // does not inherit it.
  std::FILE* out = std::fopen(partial.c_str(), "wbe");
  if (!out) {
    log().print_error(fmt::format("OTA download: cannot write {}", partial.string()));
    return FunctionResult::FAIL;
  }
  // A relative server directory is resolved against the directory the session is in now.
  const std::string server_directory = absolute_directory(current_directory_, download_directory);
  const std::string url = fmt::format("ftp://{}:{}{}", settings_.server_ip, settings_.server_port,
                                      url_path(ftp_->handle, server_directory + download_file));
  CURL* h = ftp_->handle;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
  Ftp::Sink sink{out, limit};
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Ftp::write_block);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  // A size the server announces is refused before any byte; one it does not is counted.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(std::min<std::uint64_t>(
                                                     limit, std::numeric_limits<curl_off_t>::max())));
  // Covers both the counted case (the sink's flag) and the case where curl refused a size the
  // server announced.
  const auto too_large = [&](CURLcode code) {
    if (!sink.too_large && code != CURLE_FILESIZE_EXCEEDED) return false;
    log().print_error(fmt::format("OTA download: {} is larger than {} bytes; refused", download_file, limit));
    return true;
  };
  FunctionResult result = ftp_->perform("download", too_large);
  // The sink is a local variable, so the handle must stop pointing at it before this method
  // returns.
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, nullptr);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(0));
  // Flushes and fsyncs before the rename, so the name never points at a file that is incomplete on
  // disk.
  const bool written = std::fflush(out) == 0 && ::fsync(fileno(out)) == 0;
  const bool closed = std::fclose(out) == 0;
  // After a successful transfer the session has moved into that directory, so later relative paths
  // start there.
  if (result == FunctionResult::SUCCESS) current_directory_ = pwd_form(server_directory);
  if (result == FunctionResult::SUCCESS && !(written && closed)) {
    log().print_error(fmt::format("OTA download: cannot write {}", partial.string()));
    result = FunctionResult::FAIL;
  }
  if (result == FunctionResult::SUCCESS) {
    // A rename within one directory replaces any older file in a single step.
    fs::rename(partial, target->file, ec);
    if (ec) {
      log().print_error(fmt::format("OTA download: cannot store {}: {}", target->file.string(), ec.message()));
      result = FunctionResult::FAIL;
    }
  }
  // On any failure the partial file is removed, so nothing is left behind.
  if (result != FunctionResult::SUCCESS) fs::remove(partial, ec);
  return result;
}

FunctionResult OTA::upload(const OtaTransferArgs& args) {
  if (!ftp_) {
    log().print_error("OTA upload: not connected");
    return FunctionResult::FAIL;
  }
  // A given server directory is appended to the current directory's text; without one, the current
  // directory itself is used.
  upload_directory = args.ftp_directory ? current_directory_ + *args.ftp_directory : current_directory_;
  if (args.ftp_file) upload_file = *args.ftp_file;
  const auto target = local_target(args);
  std::error_code ec;
  // A missing local name, a file that does not exist, and an error from exists are all reported as
  // a missing file.
  if (!target || !fs::exists(target->file, ec)) {
    log().print_error("OTA upload file doesn't exist!");
    return FunctionResult::FAIL;
  }
  if (has_control_character(upload_directory) || has_control_character(upload_file) || upload_file.empty()) {
    log().print_error("OTA upload: the server path is not a plain path");
    return FunctionResult::FAIL;
  }
  std::FILE* in = std::fopen(target->file.c_str(), "rbe");
  if (!in) {
    log().print_error(fmt::format("OTA upload: cannot read {}", target->file.string()));
    return FunctionResult::FAIL;
  }
  const std::string server_directory = absolute_directory(current_directory_, upload_directory);
  const std::string url = fmt::format("ftp://{}:{}{}", settings_.server_ip, settings_.server_port,
                                      url_path(ftp_->handle, server_directory + upload_file));
  CURL* h = ftp_->handle;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(h, CURLOPT_READFUNCTION, &Ftp::read_block);
  curl_easy_setopt(h, CURLOPT_READDATA, in);
  // Announces the size in advance, so curl can send it to the server.
  curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(fs::file_size(target->file, ec)));
  const FunctionResult result = ftp_->perform("upload");
  // Upload mode is switched off and the announced size reset to -1 (unknown), so the next request
  // on the shared handle is a normal download.
  curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
  curl_easy_setopt(h, CURLOPT_READFUNCTION, nullptr);
  curl_easy_setopt(h, CURLOPT_READDATA, nullptr);
  curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(-1));
  std::fclose(in);
  // As after a download, the session's current directory follows the transfer.
  if (result == FunctionResult::SUCCESS) current_directory_ = pwd_form(server_directory);
  return result;
}

FunctionResult OTA::run() {
  CorvelOTA& section = board_.corvel_ota;
  // The blackboard gets the flags from the previous cycle, before this cycle computes new ones.
  section.set_flag(CorvelOTA::flag_server_reachable, flag_server_reachable);
  section.set_flag(CorvelOTA::flag_update_avaliable, flag_update_avaliable);
  // A do-update request from the blackboard latches here and stays set until an update is
  // attempted.
  if (section.take_flag(CorvelOTA::flag_do_update)) flag_do_update = FlagState::SET;

  // An unreachable server ends the cycle before any file changes.
  if (is_server_reachable() != FlagState::SET) return FunctionResult::FAIL;

  std::error_code ec;
  if (fs::exists(local(VERSION_FILE), ec)) {
    // Each cycle first copies the current record to the backup file; a failed copy is ignored.
    fs::copy_file(local(VERSION_FILE), local(BACKUP_FILE), fs::copy_options::overwrite_existing, ec);
  }
  const std::string root = "/";
  // The server's record is stored as FETCHED_FILE in the working directory, capped at 64 KiB. This
  // needs the session opened by connect.
  if (download_at_most({.ftp_directory = std::string(SERVER_DIRECTORY), .ftp_file = std::string(VERSION_FILE),
                        .loc_directory = root, .loc_file = std::string(FETCHED_FILE)},
                       OtaSettings::MAX_VERSION_RECORD_SIZE) != FunctionResult::SUCCESS) {
    return FunctionResult::FAIL;
  }
  const auto local_version = read_version(local(VERSION_FILE));
  const auto server_version = read_version(local(FETCHED_FILE));
  // The server's version names a directory here and on the server: only a plain name passes.
  std::optional<std::string> server_name;
  // A record with no version leaves server_name empty; the flag below then stays clear, so
  // server_name is only read when it is set.
  if (server_version) {
    server_name = version_text(*server_version);
    if (!server_name || !ota_is_plain_version_name(*server_name)) {
      log().print_error("OTA the server's version is not a plain version name; ignored");
      fs::remove(local(FETCHED_FILE), ec);
      return FunctionResult::FAIL;
    }
  }
  // Compares JSON values, so the text "1" and the number 1 count as different. A missing local
  // record never signals an update.
  flag_update_avaliable =
      local_version && server_version && *local_version != *server_version ? FlagState::SET : FlagState::CLEAR;
  if (flag_update_avaliable != FlagState::SET) return FunctionResult::SUCCESS;
  if (flag_do_update != FlagState::SET) return FunctionResult::SUCCESS;

  // Cleared before the attempt, then set again below if the fetch fails.
  flag_do_update = FlagState::CLEAR;
  if (fetch_package(*server_name) != FunctionResult::SUCCESS) {
    // The request stays pending for a later cycle.
    flag_do_update = FlagState::SET;
    return FunctionResult::FAIL;
  }
  // One rename replaces the record: it is either the old one or the new one, never lost.
  fs::rename(local(FETCHED_FILE), local(VERSION_FILE), ec);
  if (ec) {
    log().print_error(fmt::format("OTA cannot replace {}: {}", VERSION_FILE, ec.message()));
    return FunctionResult::FAIL;
  }
  // Makes the rename durable before success is reported.
  sync_directory(settings_.working_directory);
  return FunctionResult::SUCCESS;
}

FunctionResult OTA::fetch_package(const std::string& version) {
  // Without a public key, no package could be checked, so none is fetched.
  if (settings_.public_key_file.empty()) {
    log().print_error("OTA no public key is configured to check update packages; update refused");
    return FunctionResult::FAIL;
  }
  // SERVER_DIRECTORY ends in '/', so version "1.2" gives "/tarvic_core/1.2". The version was
  // checked to be a plain name, so it cannot climb out of this directory.
  const std::string server_directory = std::string(SERVER_DIRECTORY) + version;
  const std::string local_directory = "/" + version + "/";
  const fs::path directory = local(version);
  std::error_code ec;
  // Remembered so that cleanup removes only a directory that this call created.
  const bool directory_existed = fs::exists(directory, ec);
  const fs::path package = directory / PACKAGE_FILE;
  const fs::path signature = directory / SIGNATURE_FILE;
  const auto fetch = [&](std::string_view file) {
    return download({.ftp_directory = server_directory, .ftp_file = std::string(file),
                     .loc_directory = local_directory, .loc_file = std::string(file)});
  };
  // && short-circuits, so the signature is fetched only after the package arrived.
  bool accepted = fetch(PACKAGE_FILE) == FunctionResult::SUCCESS && fetch(SIGNATURE_FILE) == FunctionResult::SUCCESS;
  if (accepted && !ota_verify_signature(package, signature, settings_.public_key_file)) {
    log().print_error(fmt::format("OTA the package of version {} fails its signature check; deleted", version));
    accepted = false;
  }
  if (!accepted) {
    fs::remove(package, ec);
    fs::remove(signature, ec);
    if (!directory_existed) fs::remove(directory, ec);  // only when it is empty
    return FunctionResult::FAIL;
  }
  return FunctionResult::SUCCESS;
}

}  // namespace tarvic_core
