/*
 * Keeps two copies of each IMU device's latest readings: a shared-memory table that a reader child
 * process writes, and this process's own map, which upload refreshes and the getters read. init
 * registers a device in both. comm sets the read period, then either raises the device's stop flag
 * and stops its child, or authorizes, makes the table shared, clears the flag and starts a child
 * with the device path, table name and period. One mutex in the Module singleton serializes every
 * entry point. reader_child_main is the child's side: each period it stores at most one decoded
 * record as JSON until its flag is set.
 */
#include "tarvic_core/hardware/hipnuc/hipnuc_imu_usb.hpp"

#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "tarvic_core/callback/zq_callback.hpp"
#include "tarvic_core/hardware/hipnuc/hipnuc_driver.hpp"
#include "tarvic_core/hardware/hipnuc/hipnuc_logger.hpp"
#include "tarvic_core/hardware/hipnuc/hipnuc_reader.hpp"
#include "tarvic_core/hardware/imu_reader/imu_reader_authorize.hpp"
#include "tarvic_core/hardware/imu_reader/imu_reader_port.hpp"
#include "tarvic_core/hardware/imu_reader/imu_reader_shared_table.hpp"
#include "tarvic_core/predefine/zq_enum.hpp"
#include "tarvic_core/process/zq_process_child.hpp"
#include "tarvic_core/tools/zq_tools_exit.hpp"
#include "tarvic_core/tools/zq_tools_scheduler.hpp"
#include "tarvic_core/tools/zq_tools_serial.hpp"
#include "tarvic_core/tools/zq_tools_shared_store.hpp"

namespace tarvic_core::hipnuc_imu_usb {

namespace {

using imu_reader::ImuRecord;

constexpr const char* kLogName = "USB IMU Hipnuc ";
using imu_reader::shared_flag_key;
using imu_reader::shared_flag_of;
using imu_reader::shared_record_key;

Json readings_json(const ImuRecord& record) {
  Json json = Json::object();
  json["quat"] = record.quat;
  json["angle_degree"] = record.angle_degree;
  json["angular_velocity"] = record.angular_velocity;
  json["acceleration"] = record.acceleration;
  return json;
}

// The record's form in the table: the JSON text the reader child stores with set_json.
std::string readings_text(const ImuRecord& record) {
  // Compact dump (indent -1) that replaces invalid UTF-8 instead of throwing, so turning a record
  // into text does not raise.
  return readings_json(record).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A missing text, or one that fails to parse (exceptions are off, so the result is discarded),
// gives nullopt. Otherwise the JSON is rewritten with py_repr and decoded by parse_imu_datagram,
// so table entries and datagrams reach ImuRecord the same way.
std::optional<ImuRecord> record_of(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const Json json = Json::parse(*text, nullptr, false);
  if (json.is_discarded()) return std::nullopt;
  std::string error;
  return imu_reader::parse_imu_datagram(py_repr(json), error);
}

// own uses std::less<> so find takes a string_view without building a string. read_period starts
// at 0.002 s, the value that reset_for_tests restores.
struct Module {
  std::mutex mutex;
  std::map<std::string, ImuRecord, std::less<>> own;
  imu_reader::SharedReaderTable table{"/tarvic_hipnuc", {.slot_count = 32, .key_capacity = 128, .value_capacity = 1024}};
  double read_period = 0.002;
};

// A function-local static, built on first use. reader_child_main does not use it; it opens the
// store by name instead.
Module& module() {
  static Module instance;
  return instance;
}

// Builds dict-like text for the log. Each device's record (zeros when it is missing or unreadable)
// appears as datagram text. When the entry has a flag, the closing brace is dropped and
// process_kill_flag is appended. A separator is added only once the text holds more than the
// opening brace.
std::string shared_text(const Module& m) {
  std::string text = "{";
  for (const auto& entry : m.table.entries()) {
    std::string body = imu_reader::imu_datagram_text(record_of(entry.record).value_or(ImuRecord{}));
    if (entry.flag) {
      body.pop_back();
      body += fmt::format(", 'process_kill_flag': {}}}", enum_value(*entry.flag));
    }
    text += (text.size() > 1 ? ", " : "") + py_repr(entry.usb_imu) + ": " + body;
  }
  return text + "}";
}

}  // namespace

// insert_or_assign resets an already known device's own copy to zeros.
FunctionResult init(std::string_view usb_imu) {
  Module& m = module();
  std::lock_guard lock(m.mutex);
  m.table.enter(usb_imu, readings_text({}));
  m.own.insert_or_assign(std::string(usb_imu), ImuRecord{});
  return FunctionResult::SUCCESS;
}

FunctionResult authorize(std::string_view usb_imu) { return imu_reader::imu_reader_authorize(usb_imu); }

FunctionResult comm(const CommArgs& args) {
  Module& m = module();
  std::unique_lock lock(m.mutex);
  // Written so NaN fails as well, since !(f > 0) is true for NaN; isfinite rejects infinity, which
  // would give a zero period.
  if (!(args.frequency > 0) || !std::isfinite(args.frequency)) {
    hipnuc::hipnuc_logger().print_error(
        fmt::format("{}{} frequency error: {}", kLogName, args.usb_imu, py_repr(args.frequency)));
    return FunctionResult::FAIL;
  }
  // For example, a frequency of 500 gives a period of 0.002 s.
  m.read_period = 1.0 / args.frequency;
  if (!m.table.contains(args.usb_imu)) {
    hipnuc::hipnuc_logger().print_error(
        fmt::format("{}{} is not registered: init it before comm", kLogName, args.usb_imu));
    return FunctionResult::FAIL;
  }
  // The flag is raised first, so a running child sees SET at its next pass and leaves; then the
  // child is stopped, with the held lock passed along.
  if (!args.enable) {
    m.table.set_flag(args.usb_imu, FlagState::SET);
    m.table.stop_child(args.usb_imu, lock);
    return FunctionResult::SUCCESS;
  }
  // The mutex is released around authorize, so other calls are not held during the check; a
  // refused device ends the whole process with FAIL's value as its status.
  lock.unlock();
  if (authorize(args.usb_imu) == FunctionResult::FAIL) process_exit(enum_value(FunctionResult::FAIL));
  lock.lock();
  // Any earlier child of this device is stopped first, so a repeated comm replaces the reader
  // rather than adding a second one.
  m.table.stop_child(args.usb_imu, lock);
  if (const std::string error = m.table.make_shared(); !error.empty()) {
    hipnuc::hipnuc_logger().print_error(fmt::format("{}{} {}", kLogName, args.usb_imu, error));
    return FunctionResult::FAIL;
  }
  // Cleared before the start, so a new child does not find the SET left by an earlier disable and
  // exit at once.
  m.table.set_flag(args.usb_imu, FlagState::CLEAR);
  if (!m.table.start_child(args.usb_imu, "imu-reader:" + std::string(READER_ROLE),
                           {std::string(args.usb_imu), m.table.store()->name(), py_repr(m.read_period)})) {
    return FunctionResult::FAIL;
  }
  hipnuc::hipnuc_logger().print_info("父进程 usb_imu_hipnuc_shared_od_ = " + shared_text(m));
  return FunctionResult::SUCCESS;
}

// An unknown device is ignored with SUCCESS. When the table holds no readable record, the previous
// copy stays, so the getters keep returning the last good readings.
FunctionResult upload(std::string_view usb_imu) {
  Module& m = module();
  std::lock_guard lock(m.mutex);
  const auto own = m.own.find(usb_imu);
  if (own == m.own.end()) return FunctionResult::SUCCESS;
  // One fetch: the four readings of one store of the reader.
  if (const auto record = record_of(m.table.record(usb_imu))) own->second = *record;
  return FunctionResult::SUCCESS;
}

// Each getter copies one field under the mutex; an unknown device gives zeros.
#define TARVIC_HIPNUC_GETTER(name, field, size)                        \
  std::array<double, size> name(std::string_view usb_imu) {           \
    Module& m = module();                                              \
    std::lock_guard lock(m.mutex);                                     \
    const auto it = m.own.find(usb_imu);                               \
    return it == m.own.end() ? std::array<double, size>{} : it->second.field; \
  }
TARVIC_HIPNUC_GETTER(get_quat, quat, 4)
TARVIC_HIPNUC_GETTER(get_angle, angle_degree, 3)
TARVIC_HIPNUC_GETTER(get_angular_velocity, angular_velocity, 3)
TARVIC_HIPNUC_GETTER(get_acceleration, acceleration, 3)
#undef TARVIC_HIPNUC_GETTER

double usb_imu_read_data_period() {
  std::lock_guard lock(module().mutex);
  return module().read_period;
}

bool shared_table_is_shared() {
  std::lock_guard lock(module().mutex);
  return module().table.is_shared();
}

std::optional<ImuRecord> shared_record(std::string_view usb_imu) {
  Module& m = module();
  std::lock_guard lock(m.mutex);
  return record_of(m.table.record(usb_imu));
}

std::optional<FlagState> process_kill_flag(std::string_view usb_imu) {
  Module& m = module();
  std::lock_guard lock(m.mutex);
  return m.table.flag(usb_imu);
}

std::optional<int> reader_child(std::string_view usb_imu) {
  Module& m = module();
  std::lock_guard lock(m.mutex);
  return m.table.child(usb_imu);
}

void stop_all() {
  Module& m = module();
  std::unique_lock lock(m.mutex);
  m.table.stop_all(lock);
}

void reset_for_tests() {
  stop_all();
  Module& m = module();
  std::lock_guard lock(m.mutex);
  m.own.clear();
  m.table.reset();
  m.read_period = 0.002;
}

// ---- the reader child ------------------------------------------------------------------

int reader_child_main(const std::vector<std::string>& arguments) {
  // Exactly three arguments are accepted: device path, store name, and a period that from_chars
  // parses as positive. Anything else ends with status 2, and a store that cannot be opened ends
  // with 1.
  process_child_install_signals();
  Logger& logger = hipnuc::hipnuc_logger();
  double period = 0;
  if (arguments.size() != 3 ||
      std::from_chars(arguments[2].data(), arguments[2].data() + arguments[2].size(), period).ec != std::errc() ||
      !(period > 0)) {
    logger.print_error("hipnuc_imu_usb reader started with bad arguments");
    return 2;
  }
  const std::string& usb_imu = arguments[0];
  auto table = SharedStore::open(arguments[1]);
  if (!table) {
    logger.print_error(fmt::format("{}{} shared table {} cannot be opened", kLogName, usb_imu, arguments[1]));
    return 1;
  }
  logger.print_info("子进程 usb_imu = " + usb_imu);
  std::string snapshot = "{";
  for (const auto& [key, value] : table->snapshot()) {
    snapshot += (snapshot.size() > 1 ? ", " : "") + py_repr(key) + ": " + py_repr(value);
  }
  logger.print_info("子进程 od_value = " + snapshot + "}");

  auto port = imu_reader::ReaderPort::open(kLogName, usb_imu,
                                          {.baud_rate = 921600, .read_timeout = std::chrono::milliseconds(1000)});
  if (!port) {
    logger.flush();
    return 1;
  }
  hipnuc::HipnucStreamReader reader(usb_imu, {.error_frame_to_stdout = true});
  imu_reader::run_reader_passes(period, [&]() -> bool {
    // The flag is checked before the port is read, so a disable from the parent ends the loop
    // within one period.
    if (shared_flag_of(table->get(shared_flag_key(usb_imu))) == FlagState::SET) return false;
    const auto bytes = port->read_waiting();
    if (!bytes) return false;
    if (!bytes->empty()) reader.feed(*bytes);
    // At most one record a pass, the oldest; only the readings key is stored.
    if (auto reading = reader.next_reading()) table->set_json(shared_record_key(usb_imu), *reading);
    return true;
  });
  port->close();
  logger.flush();
  return 0;
}

int self_test_main() {
  const std::vector<std::string> ports = imu_reader::usb_serial_ports();
  hipnuc::hipnuc_logger().print_info(fmt::format("当前电脑所连接的 {} 串口设备共 {} 个: {}", "USB", ports.size(),
                                                 imu_reader::usb_serial_ports_text(ports)));
  // Fixed to /dev/ttyUSB0 at 500 readings per second; comm runs only after a successful init.
  const std::string usb_imu = "/dev/ttyUSB0";
  if (init(usb_imu) == FunctionResult::SUCCESS) comm({.usb_imu = usb_imu, .frequency = 500});
  std::this_thread::sleep_for(std::chrono::seconds(1));
  auto rounded = [](const auto& values) {
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
      text += (i ? ", " : "") + py_repr(round_half_even(static_cast<double>(values[i]), 2));
    }
    return text + "]";
  };
  FixedIntervalScheduler scheduler(std::chrono::seconds(1));
  // A default-constructed stop_token never requests a stop, and the step always returns true.
  scheduler.run(std::stop_token{}, [&] {
    upload(usb_imu);
    std::cout << std::string(45, '#') << '\n';
    const auto q = get_quat(usb_imu);
    const auto e = get_angle(usb_imu);
    const auto w = get_angular_velocity(usb_imu);
    std::cout << "raw  quat =  " << rounded(q) << " euler =  " << rounded(e) << " angular_velocity =  " << rounded(w)
              << '\n';
    const auto update = hipnuc::hipnuc_data_update(q, e, w);
    std::cout << "compatible  quat =  " << rounded(update.quat_from_trick) << " euler =  "
              << rounded(update.compatible_euler_angle) << " angular_velocity =  "
              << rounded(update.compatible_angular_velocity) << '\n';
    std::cout << "calculate quat =  " << rounded(update.quat_from_euler) << '\n';
    std::cout << "projected gravity =  " << rounded(update.projected_gravity_from_trick) << std::endl;
    return true;
  });
  return 0;
}

}  // namespace tarvic_core::hipnuc_imu_usb
