/*
 * Runs the OTA update client against a pyftpdlib server on loopback, with a device directory in a
 * temporary sandbox and an echo check that records each address it is asked about. The fixture
 * publishes a release as the server's info.json plus a package and its signature under a version
 * directory, and request_update raises the request on the board's blackboard. A client is
 * connected before it downloads, uploads or runs a cycle. A cycle compares the device's info.json
 * with the server's, fetches and verifies the package only once requested, and then replaces the
 * record. Other tests cover path mapping, reachability, version-name checks and size caps.
 */
#include "tarvic_core/ota/zq_ota.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "tarvic_core/tools/zq_tools_socket.hpp"

#include "ota/ota_test_support.hpp"
#include "support/temp_working_directory.hpp"

namespace tarvic_core {
namespace {

using namespace ota_testing;
using testing_support::read_file;

// A device directory and an FTP server on loopback; the client logs in as the server's user.
class OtaTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so the server is already listening and the key exists
  // when the body writes the PEM and make_client reads the server's port.
  OtaTest() : sandbox(make_temp_directory("device")), device(sandbox / "device") {
    fs::create_directory(device);
    key.write_public_pem(device / "update_key.pem");
    ota = make_client(server.password());
  }
  ~OtaTest() override {
    // The client is stopped first; stopping an unconnected client also succeeds, so this holds for
    // tests that never connect.
    ota->stop();
    std::error_code ec;
    fs::remove_all(sandbox, ec);
  }

  // The default cap is the settings' own, 512 MiB as OtaSettingsCaps checks; the cap tests pass a
  // smaller one.
  std::unique_ptr<OTA> make_client(const std::string& password,
                                   std::uint64_t max_package_size = OtaSettings{}.max_package_size) {
    // Designated initializers must follow OtaSettings' member order; the public key path points
    // into the device directory, where the constructor wrote it.
    OtaSettings settings{.server_ip = "127.0.0.1",
                         .server_port = server.port(),
                         .server_user = server.user(),
                         .server_password = password,
                         .public_key_file = (device / "update_key.pem").string(),
                         .connect_timeout = 3s,
                         .transfer_stall_timeout = 3s,
                         .working_directory = device,
                         .max_package_size = max_package_size};
    auto client = std::make_unique<OTA>(settings, board);
    // server_answers_echo is read at call time, so a test can flip it between runs; each address
    // asked is appended to echoed.
    client->set_echo_check([this](const std::string& ip) {
      echoed.push_back(ip);
      return server_answers_echo;
    });
    return client;
  }

  // The server's release: its version file and, signed with `signing`, its package.
  void publish(const std::string& version_file, const std::string& version, const std::string& package,
               const std::optional<std::string>& signature = std::nullopt) {
    server.put("/tarvic_core/info.json", version_file);
    server.put("/tarvic_core/" + version + "/tarvic-core", package);
    // Without a signature the package is signed with the fixture's key; a given signature is
    // stored as is, which lets tests publish wrong, short or foreign ones.
    server.put("/tarvic_core/" + version + "/tarvic-core.sig", signature.value_or(key.sign(package)));
  }

  // The request goes onto the board; run takes it into ota->flag_do_update and clears the board's
  // flag, as the update-cycle tests check.
  void request_update() { board.corvel_ota.set_flag(CorvelOTA::flag_do_update, FlagState::SET); }

  // Everything in the device directory, as paths relative to it.
  std::vector<std::string> device_tree() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(device)) {
      names.push_back(fs::relative(entry.path(), device).string());
    }
    // Sorted, so comparisons with literal lists do not depend on the directory iteration order.
    std::sort(names.begin(), names.end());
    return names;
  }

  FtpServer server;
  SigningKey key;
  fs::path sandbox;  // holds the device directory, so a path that escapes it stays ours
  fs::path device;
  CorvelInterface board;
  std::vector<std::string> echoed;
  bool server_answers_echo = true;
  // Declared last, so the client is destroyed before the board and server it was built with.
  std::unique_ptr<OTA> ota;
};

// ---- connection and transfers ----

TEST_F(OtaTest, ConnectLogsTheWelcomeAndTheTraceNeverShowsThePassword) {
  LogCapture log;
  ASSERT_EQ(ota->connect(), FunctionResult::SUCCESS);
  EXPECT_TRUE(ota->connected());
  const std::string text = log.text();
  EXPECT_NE(text.find("| INFO | OTA connect: 220 "), std::string::npos) << text;
  // The login line appears in the trace with the password masked as four asterisks.
  EXPECT_NE(text.find("PASS ****"), std::string::npos) << "the trace shows the login";
  EXPECT_EQ(text.find(server.password()), std::string::npos) << "the password reached the log";
  // Closing twice, or a client that never connected, is harmless.
  EXPECT_EQ(ota->stop(), FunctionResult::SUCCESS);
  // A second stop on the same client still reports success.
  EXPECT_EQ(ota->stop(), FunctionResult::SUCCESS);
  EXPECT_FALSE(ota->connected());
}

TEST_F(OtaTest, ConnectFailsOnARejectedLoginOrAClosedPort) {
  LogCapture log;
  // Same server and user, but a password that cannot match.
  auto intruder = make_client("wrong" + server.password());
  EXPECT_EQ(intruder->connect(), FunctionResult::FAIL);
  EXPECT_FALSE(intruder->connected());
  // init given only a port changes the port alone, and connect uses it.
  const int closed_port = server.port();
  // The closed port is noted before the server stops, so the second client aims at a port nothing
  // serves.
  server.stop();
  // Only server_port is given; the other settings, such as the address, stay as make_client set
  // them.
  EXPECT_EQ(ota->init({.server_port = closed_port}), FunctionResult::SUCCESS);
  EXPECT_EQ(ota->settings().server_ip, "127.0.0.1");
  EXPECT_EQ(ota->connect(), FunctionResult::FAIL);
  // Neither the rejected login nor the refused connection puts the real password in the log.
  EXPECT_EQ(log.text().find(server.password()), std::string::npos);
}

TEST_F(OtaTest, DownloadMapsServerPathsUnderTheWorkingDirectory) {
  server.put("/tarvic_core/info.json", "remote info");
  server.put("/pkg/a.bin", "package bytes");
  ASSERT_EQ(ota->connect(), FunctionResult::SUCCESS);
  struct Case {
    OtaTransferArgs args;
    std::string local_file;
    std::string content;
  };
  const std::vector<Case> cases = {
      {{"/tarvic_core/", "info.json", "/", "info_ftp.json"}, "info_ftp.json", "remote info"},
      // The server directory is mirrored, and created, under the working directory.
      {{"/tarvic_core/", "info.json", std::nullopt, std::nullopt}, "tarvic_core/info.json", "remote info"},
      // Directory and file name join without a separator.
      {{"/pkg/", "a.bin", "/pkg", "a.bin"}, "pkga.bin", "package bytes"},
      {{"/pkg/", "a.bin", "x", "b.bin"}, ".xb.bin", "package bytes"},
      // No server directory: the current one, where the last transfer went.
      {{std::nullopt, "a.bin", "/", "again.bin"}, "again.bin", "package bytes"},
  };
  // Each case is traced by its expected local name, which the device directory must hold with the
  // server file's bytes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.local_file);
    EXPECT_EQ(ota->download(c.args), FunctionResult::SUCCESS);
    EXPECT_EQ(read_file(device / c.local_file), c.content);
  }
  EXPECT_TRUE(fs::is_directory(device / "pkg"));
  // After the last case, which named no server directory, the client still records the directory
  // and file of the transfer it made.
  EXPECT_EQ(ota->download_directory, "/pkg");
  EXPECT_EQ(ota->download_file, "a.bin");
}

TEST_F(OtaTest, FailedDownloadLeavesNoFileBehind) {
  ASSERT_EQ(ota->connect(), FunctionResult::SUCCESS);
  EXPECT_EQ(ota->download({"/tarvic_core/", "missing.json", "/", "missing.json"}), FunctionResult::FAIL);
  // A line break would smuggle a second FTP command into the path.
  EXPECT_EQ(ota->download({"/tarvic_core/", "a\r\nDELE x", "/", "b"}), FunctionResult::FAIL);
  EXPECT_EQ(ota->download({std::nullopt, std::nullopt, std::nullopt, "b"}), FunctionResult::FAIL);
  // Only the key is left, so none of the three failed downloads created a file or a directory.
  EXPECT_TRUE(device_tree() == std::vector<std::string>{"update_key.pem"});
  // Default settings and never connected: download fails before any transfer.
  OTA unconnected({}, board);
  EXPECT_EQ(unconnected.download({"/tarvic_core/", "info.json", "/", "x"}), FunctionResult::FAIL);
}

TEST_F(OtaTest, UploadSendsALocalFileRelativeToTheServersDirectory) {
  fs::create_directories(server.root() / "in");
  write_file(device / "in" / "a.bin", "upload bytes");
  ASSERT_EQ(ota->connect(), FunctionResult::SUCCESS);
  // With no local names given, the file is taken from the server directory mirrored under the
  // working directory: device/in/a.bin.
  EXPECT_EQ(ota->upload({"/in/", "a.bin", std::nullopt, std::nullopt}), FunctionResult::SUCCESS);
  EXPECT_EQ(read_file(server.file("/in/a.bin")), "upload bytes");
  EXPECT_EQ(ota->upload_directory, "//in/");
  {
    // The capture lives only for this upload, so its text holds just this failure's lines.
    LogCapture log;
    EXPECT_EQ(ota->upload({"/in/", "absent.bin", std::nullopt, std::nullopt}), FunctionResult::FAIL);
    EXPECT_NE(log.text().find("| ERROR | OTA upload file doesn't exist!"), std::string::npos);
  }
  // The failed upload created nothing on the server.
  EXPECT_FALSE(fs::exists(server.file("/in/absent.bin")));
}

// ---- reachability ----

TEST_F(OtaTest, EchoCheckAsksTheServerThatInitConfigured) {
  // init with only the address keeps the rest; the echo check is then asked about 127.0.0.2.
  ota->init({.server_ip = "127.0.0.2"});
  EXPECT_EQ(ota->is_server_reachable(), FlagState::SET);
  server_answers_echo = false;
  EXPECT_EQ(ota->is_server_reachable(), FlagState::CLEAR);
  // The result is also kept in the client's flag_server_reachable.
  EXPECT_EQ(ota->flag_server_reachable, FlagState::CLEAR);
  // Something that is no IPv4 address is never handed to the echo check.
  ota->init({.server_ip = "-c 9 127.0.0.1"});
  server_answers_echo = true;
  EXPECT_EQ(ota->is_server_reachable(), FlagState::CLEAR);
  EXPECT_EQ(echoed, (std::vector<std::string>{"127.0.0.2", "127.0.0.2"}));
}

TEST(OtaEcho, LoopbackAnswersAndNonAddressesAreRefused) {
  // A real ICMP echo to loopback; "1.2.3", with three parts, counts as no address.
  EXPECT_TRUE(ota_icmp_echo("127.0.0.1", 1s));
  for (const char* bad : {"", "localhost", "-c", "127.0.0.1 -f", "1.2.3"}) {
    EXPECT_FALSE(ota_icmp_echo(bad, 1s)) << bad;
  }
}

TEST(OtaVersionName, OnlyPlainNamesPass) {
  // "..." passes while "." and ".." fail; names with separators, spaces, line breaks or ";" fail.
  for (const char* good : {"1.3.0", "v2", "1.3.0-rc_1", "..."}) EXPECT_TRUE(ota_is_plain_version_name(good)) << good;
  for (const char* bad : {"", ".", "..", "../x", "a/b", "1.0\n", "1 0", "1.0\r\nDELE x", "x;y"}) {
    EXPECT_FALSE(ota_is_plain_version_name(bad)) << bad;
  }
}

// ---- update cycle ----

TEST_F(OtaTest, EqualVersionsFetchNothingAndKeepARequestPending) {
  write_file(device / "info.json", R"({"version": "1.2.0"})");
  publish(R"({"version": "1.2.0", "notes": "same"})", "1.2.0", "package");
  request_update();
  ASSERT_EQ(ota->connect(), FunctionResult::SUCCESS);
  // Equal versions: the cycle succeeds and finds no update, but the request moves from the board
  // to the client and stays SET, since nothing was fetched.
  EXPECT_EQ(ota->run(), FunctionResult::SUCCESS);
  EXPECT_EQ(ota->flag_update_avaliable, FlagState::CLEAR);
  EXPECT_EQ(ota->flag_do_update, FlagState::SET);
  EXPECT_EQ(board.corvel_ota.get_flag(CorvelOTA::flag_do_update), FlagState::CLEAR);
  // The cycle leaves the server's record as info_ftp.json and a copy as info_bak.json, yet
  // info.json keeps its bytes.
  EXPECT_EQ(device_tree(), (std::vector<std::string>{"info.json", "info_bak.json", "info_ftp.json", "update_key.pem"}));
  EXPECT_EQ(read_file(device / "info.json"), R"({"version": "1.2.0"})");
}

TEST_F(OtaTest, NewerSignedVersionIsStoredOnceRequestedAndReplacesTheRecord) {
  const std::string old_record = R"({"version": "1.2.0"})";
  const std::string new_record = R"({"version": "1.3.0", "notes": "travels along"})";
  write_file(device / "info.json", old_record);
  publish(new_record, "1.3.0", "new package bytes");
  ASSERT_EQ(ota->connect(), FunctionResult::SUCCESS);

  // Found but not requested: nothing fetched; the blackboard shows the previous cycle's state.
  EXPECT_EQ(ota->run(), FunctionResult::SUCCESS);
  EXPECT_EQ(ota->flag_update_avaliable, FlagState::SET);
  EXPECT_EQ(board.corvel_ota.get_flag(CorvelOTA::flag_update_avaliable), FlagState::CLEAR);
  EXPECT_FALSE(fs::exists(device / "1.3.0"));

  request_update();
  EXPECT_EQ(ota->run(), FunctionResult::SUCCESS);
  // After the second cycle the board shows the update and reachability and has taken the request.
  EXPECT_EQ(board.corvel_ota.get_flag(CorvelOTA::flag_update_avaliable), FlagState::SET);
  EXPECT_EQ(board.corvel_ota.get_flag(CorvelOTA::flag_server_reachable), FlagState::SET);
  EXPECT_EQ(board.corvel_ota.get_flag(CorvelOTA::flag_do_update), FlagState::CLEAR);
  EXPECT_EQ(ota->flag_do_update, FlagState::CLEAR);
  // The package goes under device/<version>/tarvic-core; the server's record replaces info.json,
  // the old one is kept as info_bak.json, and the fetched copy is removed.
  EXPECT_EQ(read_file(device / "1.3.0" / "tarvic-core"), "new package bytes");
  EXPECT_EQ(read_file(device / "info.json"), new_record);
  EXPECT_EQ(read_file(device / "info_bak.json"), old_record);
  EXPECT_FALSE(fs::exists(device / "info_ftp.json"));

  // The next cycle finds both versions equal.
  EXPECT_EQ(ota->run(), FunctionResult::SUCCESS);
  // The flag returns to CLEAR when both records name the same version.
  EXPECT_EQ(ota->flag_update_avaliable, FlagState::CLEAR);
}

// Each of these fails the cycle and changes neither the record nor the tree of packages.
TEST_F(OtaTest, RejectedReleasesChangeNothing) {
  const std::string record = R"({"version": "1.2.0"})";
  struct Case {
    std::string name;
    std::string version_file;
    std::string version;
    std::optional<std::string> signature;
  };
  // The "../x" case publishes under "x", so an escaping path would appear as sandbox/x, which is
  // checked below.
  const std::vector<Case> cases = {
      {"signature of other bytes", R"({"version": "1.3.0"})", "1.3.0", key.sign("other bytes")},
      {"short signature", R"({"version": "1.3.0"})", "1.3.0", std::string(63, 'x')},
      {"signature by another key", R"({"version": "1.3.0"})", "1.3.0", SigningKey().sign("package")},
      {"escaping version", R"({"version": "../x"})", "x", std::nullopt},
      {"version with a line break", R"({"version": "1.3\r\nDELE info.json"})", "1.3", std::nullopt},
      {"dot version", R"({"version": ".."})", "1.3", std::nullopt},
      {"version that is no name", R"({"version": ["1.3"]})", "1.3", std::nullopt},
  };
  ASSERT_EQ(ota->connect(), FunctionResult::SUCCESS);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the same local record and republishes, so no case depends on the one
    // before.
    write_file(device / "info.json", record);
    publish(c.version_file, c.version, "package", c.signature);
    request_update();
    EXPECT_EQ(ota->run(), FunctionResult::FAIL);
    EXPECT_EQ(read_file(device / "info.json"), record);
    EXPECT_FALSE(fs::exists(device / "1.3.0"));
    EXPECT_FALSE(fs::exists(sandbox / "x"));
    // No version directory of any name was created inside the device directory.
    for (const auto& name : device_tree()) EXPECT_FALSE(fs::is_directory(device / name)) << name;
    // The request stays pending for a later cycle.
    EXPECT_EQ(ota->flag_do_update, FlagState::SET);
  }
}

TEST_F(OtaTest, WithoutItsPublicKeyNoPackageIsAccepted) {
  write_file(device / "info.json", R"({"version": 1})");
  // The local version is the number 1 and the server's the string "1"; they compare unequal, so an
  // update is found.
  publish(R"({"version": "1"})", "1", "package");  // a number and a text differ
  fs::remove(device / "update_key.pem");
  request_update();
  ASSERT_EQ(ota->connect(), FunctionResult::SUCCESS);
  // The update is found (flag SET), but with the key file gone the package is refused and nothing
  // changes.
  EXPECT_EQ(ota->run(), FunctionResult::FAIL);
  EXPECT_EQ(ota->flag_update_avaliable, FlagState::SET);
  EXPECT_EQ(read_file(device / "info.json"), R"({"version": 1})");
  EXPECT_FALSE(fs::exists(device / "1"));
}

TEST_F(OtaTest, SilentServerFailsTheCycleButTakesTheRequest) {
  write_file(device / "info.json", R"({"version": "1.2.0"})");
  publish(R"({"version": "1.3.0"})", "1.3.0", "package");
  ASSERT_EQ(ota->connect(), FunctionResult::SUCCESS);
  server_answers_echo = false;
  request_update();
  // With no echo the cycle fails before fetching anything, yet the board's request still moves to
  // the client and stays pending.
  EXPECT_EQ(ota->run(), FunctionResult::FAIL);
  EXPECT_EQ(board.corvel_ota.get_flag(CorvelOTA::flag_do_update), FlagState::CLEAR);
  EXPECT_EQ(ota->flag_do_update, FlagState::SET);
  EXPECT_EQ(device_tree(), (std::vector<std::string>{"info.json", "update_key.pem"}));
}

TEST_F(OtaTest, VanishedServerOrRejectedLoginFailTheCycleAndChangeNothing) {
  const std::string record = R"({"version": "1.2.0"})";
  write_file(device / "info.json", record);
  publish(R"({"version": "1.3.0"})", "1.3.0", "package");
  request_update();

  // A client whose login failed also fails its cycle.
  auto intruder = make_client("wrong" + server.password());
  EXPECT_EQ(intruder->connect(), FunctionResult::FAIL);
  EXPECT_EQ(intruder->run(), FunctionResult::FAIL);

  ASSERT_EQ(ota->connect(), FunctionResult::SUCCESS);
  // Stopped after a successful connect; with 3 s time-outs the cycle must end within 10 s and
  // leave the record, version directory and fetched copy absent.
  server.stop();
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(ota->run(), FunctionResult::FAIL);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  EXPECT_EQ(read_file(device / "info.json"), record);
  EXPECT_FALSE(fs::exists(device / "1.3.0"));
  EXPECT_FALSE(fs::exists(device / "info_ftp.json"));
}


// ---- size caps ----

// Files past their cap fail the cycle and leave nothing behind; a package at the cap passes.
TEST_F(OtaTest, PackagesAndVersionRecordsPastTheirCapFailTheCycleAndLeaveNothing) {
  constexpr std::uint64_t kCap = 4096;
  // A client whose package cap is 4096 bytes, connected afresh below.
  ota = make_client(server.password(), kCap);
  const std::string record = R"({"version": "1.2.0"})";
  // That many spaces in "notes" puts the record past MAX_VERSION_RECORD_SIZE by the length of the
  // JSON around them.
  const std::string padding(OtaSettings::MAX_VERSION_RECORD_SIZE, ' ');
  struct Case {
    std::string name;
    std::string version_file;
    std::string package;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"package one byte past the cap", R"({"version": "1.3.0"})", std::string(kCap + 1, 'p'), false},
      {"package of many times the cap", R"({"version": "1.3.0"})", std::string(50 * kCap, 'p'), false},
      {"version record past its cap", R"({"version": "1.3.0", "notes": ")" + padding + R"("})", "package", false},
      {"package at the cap", R"({"version": "1.3.0"})", std::string(kCap, 'p'), true},
  };
  ASSERT_EQ(ota->connect(), FunctionResult::SUCCESS);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    write_file(device / "info.json", record);
    // The fetched record from the previous case is removed, so the tree check sees only this
    // case's files.
    fs::remove(device / "info_ftp.json");
    publish(c.version_file, "1.3.0", c.package);
    request_update();
    EXPECT_EQ(ota->run(), c.accepted ? FunctionResult::SUCCESS : FunctionResult::FAIL);
    if (c.accepted) {
      EXPECT_EQ(read_file(device / "1.3.0" / "tarvic-core"), c.package);
      EXPECT_EQ(read_file(device / "info.json"), c.version_file);
      continue;
    }
    // Every refusal logs a line containing "bytes; refused".
    EXPECT_NE(log.text().find("bytes; refused"), std::string::npos) << log.text();
    EXPECT_EQ(read_file(device / "info.json"), record);
    EXPECT_FALSE(fs::exists(device / "1.3.0"));
    // The server's record stays beside ours as every cycle keeps it, unless it was the
    // file refused; no partial file, no package, no version directory.
    const bool record_refused = c.version_file.size() > OtaSettings::MAX_VERSION_RECORD_SIZE;
    // Only the key, the records and, unless the record itself was refused, the server's copy may
    // remain.
    for (const auto& name : device_tree()) {
      EXPECT_TRUE(name == "update_key.pem" || name == "info.json" || name == "info_bak.json" ||
                  (name == "info_ftp.json" && !record_refused))
          << name;
    }
    // The connection survives a refused transfer for the next cycle.
    ASSERT_EQ(ota->connect(), FunctionResult::SUCCESS);
  }
}

TEST(OtaSettingsCaps, LargestPackageIsASetting) {
  EXPECT_EQ(OtaSettings{}.max_package_size, 512ULL * 1024 * 1024);
}

// A server whose welcome never ends (endless "220-" lines) is cut off after a bounded
// amount of text: connect fails, promptly, and keeps nothing of it.
TEST(OtaWelcome, AnEndlessWelcomeFailsTheConnection) {
  // Port 0 lets the system pick a free port, read back from the listener.
  auto listener = net::TcpListener::open({"127.0.0.1", 0});
  ASSERT_TRUE(listener.valid());
  const auto port = listener.local_endpoint()->port;
  std::atomic<std::size_t> sent{0};
  std::thread talker([&] {
    // With no client within 10 s the thread returns and the test fails on connect instead of
    // hanging.
    auto stream = listener.accept(net::Clock::now() + 10s);
    if (!stream) return;
    // Each line is 4 + 200 + 2 = 206 bytes; a 65536-byte cap is passed on the 319th line, far
    // below the 16,777,216 bytes the talker will send.
    const std::string line = "220-" + std::string(200, 'w') + "\r\n";
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
    // Up to 16 MB, or until the client hangs up.
    while (sent < (16u << 20) && stream->send_all(bytes, net::Clock::now() + 2s)) sent += line.size();
  });
  CorvelInterface board;
  OTA client({.server_ip = "127.0.0.1", .server_port = port, .server_user = "u", .server_password = "p",
              .connect_timeout = 5s, .transfer_stall_timeout = 5s, .working_directory = fs::temp_directory_path()},
             board);
  LogCapture log;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client.connect(), FunctionResult::FAIL);
  // Under 4 s, below the 5 s connect time-out, so the reply cap and not the time-out ended the
  // connection.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
  EXPECT_FALSE(client.connected());
  EXPECT_NE(log.text().find("the server's replies exceed 65536 bytes"), std::string::npos) << log.text().substr(0, 2000);
  // No part of the endless welcome was logged as the connect reply.
  EXPECT_EQ(log.text().find("OTA connect: 220-"), std::string::npos);
  // The thread ends when a send fails after the client hangs up, or at the 16 MiB limit; it is
  // joined before sent is read.
  talker.join();
  EXPECT_LT(sent.load(), 16u << 20) << "the client read on to the end";
}

}  // namespace
}  // namespace tarvic_core
