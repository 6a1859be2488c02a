#include "tarvic_core/hardware/taobotics/taobotics_imu_usb.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "tarvic_core/callback/zq_callback.hpp"
#include "tarvic_core/hardware/imu_reader/imu_reader_authorize.hpp"
#include "tarvic_core/hardware/imu_reader/imu_reader_port.hpp"
#include "tarvic_core/hardware/taobotics/taobotics_logger.hpp"
#include "tarvic_core/predefine/zq_enum.hpp"
#include "tarvic_core/process/zq_process_child.hpp"
#include "tarvic_core/tools/zq_tools_exit.hpp"
#include "tarvic_core/tools/zq_tools_pytext.hpp"
#include "tarvic_core/tools/zq_tools_scheduler.hpp"
#include "tarvic_core/tools/zq_tools_serial.hpp"
#include "tarvic_core/tools/zq_tools_shared_store.hpp"

namespace tarvic_core::taobotics_imu_usb {

namespace {

using taobotics::TaoboticsRecord;
using taobotics::taobotics_logger;

constexpr const char* kLogName = "USB IMU Taobotics ";
constexpr std::chrono::milliseconds kChildStopGrace{1000};
constexpr SharedStoreLayout kTableLayout{.slot_count = 32, .key_capacity = 256, .value_capacity = 512};

// Both sides of the table are this same program (the reader is re-executed from it), so the
// record travels as its bytes: exact, NaN included, and no text to parse 100 times a second.
static_assert(std::is_trivially_copyable_v<TaoboticsRecord>);
static_assert(sizeof(TaoboticsRecord) <= kTableLayout.value_capacity);

std::string record_key(std::string_view usb_imu) { return "r:" + std::string(usb_imu); }
std::string flag_key(std::string_view usb_imu) { return "k:" + std::string(usb_imu); }

std::string_view record_bytes(const TaoboticsRecord& record) {
  return {reinterpret_cast<const char*>(&record), sizeof record};
}

std::optional<TaoboticsRecord> record_of(std::string_view bytes) {
  if (bytes.size() != sizeof(TaoboticsRecord)) return std::nullopt;
  TaoboticsRecord record;
  std::memcpy(&record, bytes.data(), sizeof record);
  return record;
}

std::optional<FlagState> flag_of(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return *text == "1" ? FlagState::SET : FlagState::CLEAR;
}

struct LocalRecord {
  std::array<double, 3> angle_degree{};
  std::array<double, 3> angular_velocity{};
  std::array<double, 3> acceleration{};
  std::array<double, 3> magnetometer{};
};

struct Module {
  std::mutex mutex;
  std::map<std::string, LocalRecord, std::less<>> local;
  // The shared table while it is still this process's own (before the first enable).
  std::map<std::string, TaoboticsRecord, std::less<>> plain;
  std::map<std::string, FlagState, std::less<>> plain_flags;
  std::optional<SharedStore> shared;
  std::map<std::string, pid_t, std::less<>> children;
};

Module& module() {
  static Module instance;
  return instance;
}

std::string list_text(const std::array<double, 3>& values) {
  return fmt::format("[{}, {}, {}]", py_repr(values[0]), py_repr(values[1]), py_repr(values[2]));
}

std::string record_text(const TaoboticsRecord& record, std::optional<FlagState> flag) {
  std::string buff = "{";
  const int held = std::clamp(record.key, 0, static_cast<int>(record.buff.size()));
  for (int i = 0; i < held; ++i) {
    buff += fmt::format("{}{}: {}", i ? ", " : "", i, record.buff[static_cast<std::size_t>(i)]);
  }
  buff += "}";
  std::string text = fmt::format(
      "{{'angle_degree': {}, 'angular_velocity': {}, 'acceleration': {}, 'magnetometer': {}, 'key': {}, "
      "'buff': {}, 'pub_flag': [{}, {}], 'baudrate': {}, 'timeout': {}",
      list_text(record.angle_degree), list_text(record.angular_velocity), list_text(record.acceleration),
      list_text(record.magnetometer), record.key, buff, py_repr(record.pub_flag[0]), py_repr(record.pub_flag[1]),
      BAUDRATE, py_repr(TIMEOUT_S));
  if (flag) text += fmt::format(", 'process_kill_flag': {}", enum_value(*flag));
  return text + "}";
}

std::string store_text(const SharedStore& store) {
  std::string text = "{";
  const auto pairs = store.snapshot();
  for (const auto& [key, value] : pairs) {
    if (key.rfind("r:", 0) != 0) continue;
    const std::string path = key.substr(2);
    const auto flag = pairs.find(flag_key(path));
    const auto record = record_of(value);
    text += (text.size() > 1 ? ", " : "") + py_repr(path) + ": " +
            record_text(record.value_or(TaoboticsRecord{}),
                        flag_of(flag == pairs.end() ? std::nullopt : std::optional<std::string>(flag->second)));
  }
  return text + "}";
}

std::string table_text(const Module& m) {
  if (m.shared) return store_text(*m.shared);
  std::string text = "{";
  for (const auto& [path, record] : m.plain) {
    const auto flag = m.plain_flags.find(path);
    text += (text.size() > 1 ? ", " : "") + py_repr(path) + ": " +
            record_text(record, flag == m.plain_flags.end() ? std::nullopt : std::optional<FlagState>(flag->second));
  }
  return text + "}";
}

std::optional<TaoboticsRecord> read_record(const Module& m, std::string_view usb_imu) {
  if (m.shared) {
    const auto bytes = m.shared->get(record_key(usb_imu));
    return bytes ? record_of(*bytes) : std::nullopt;
  }
  const auto it = m.plain.find(usb_imu);
  return it == m.plain.end() ? std::nullopt : std::optional<TaoboticsRecord>(it->second);
}

SharedStoreStatus store_record(Module& m, std::string_view usb_imu, const TaoboticsRecord& record) {
  if (m.shared) return m.shared->set(record_key(usb_imu), record_bytes(record));
  m.plain.insert_or_assign(std::string(usb_imu), record);
  return SharedStoreStatus::OK;
}

SharedStoreStatus store_flag(Module& m, std::string_view usb_imu, FlagState flag) {
  if (m.shared) return m.shared->set(flag_key(usb_imu), std::to_string(enum_value(flag)));
  m.plain_flags.insert_or_assign(std::string(usb_imu), flag);
  return SharedStoreStatus::OK;
}

bool registered(const Module& m, std::string_view usb_imu, std::string_view operation) {
  if (m.local.contains(usb_imu)) return true;
  taobotics_logger().print_error(
      fmt::format("{}{} is not registered: init it before {}", kLogName, usb_imu, operation));
  return false;
}

void stop_child(Module& m, std::string_view usb_imu, std::unique_lock<std::mutex>& lock) {
  const auto it = m.children.find(usb_imu);
  if (it == m.children.end()) return;
  const pid_t child = it->second;
  m.children.erase(it);
  lock.unlock();
  process_child_stop(child, kChildStopGrace);
  lock.lock();
}

// Makes the table shared, once: every later device goes into the same table, so a reader
// started earlier keeps writing where `upload` and `disable` look.
bool make_shared(Module& m, std::string_view usb_imu) {
  if (m.shared) return true;
  auto store = SharedStore::create(fmt::format("/tarvic_taobotics_{}", ::getpid()), kTableLayout);
  if (!store) {
    taobotics_logger().print_error(fmt::format("{}{} shared table cannot be made", kLogName, usb_imu));
    return false;
  }
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& [path, record] : m.plain) pairs.emplace_back(record_key(path), std::string(record_bytes(record)));
  for (const auto& [path, flag] : m.plain_flags) pairs.emplace_back(flag_key(path), std::to_string(enum_value(flag)));
  if (const auto status = store->set_many(pairs); status != SharedStoreStatus::OK) {
    taobotics_logger().print_error(fmt::format("{}{} shared table cannot take the devices: {}", kLogName, usb_imu,
                                               shared_store_status_name(status)));
    return false;
  }
  m.shared = std::move(store);
  m.plain.clear();
  m.plain_flags.clear();
  return true;
}

// What the reader loop of both forms does once the port is open.
struct ReaderLoop {
  TaoboticsRecord record;
  imu_reader::ReaderPort port;
};

// One pass: false once the loop is to end. `store` keeps the record where the other side reads it.
template <class Store>
bool reader_pass(ReaderLoop& loop, Store&& store) {
  const auto bytes = loop.port.read_waiting();
  if (!bytes) return false;
  if (bytes->empty()) return true;
  taobotics::handle_serial_data(
      loop.record, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()),
      std::cout);
  store(loop.record);
  return true;
}

std::optional<ReaderLoop> open_reader(std::string_view usb_imu, const TaoboticsRecord& record) {
  auto port = imu_reader::ReaderPort::open(kLogName, std::string(usb_imu),
                                           {.baud_rate = BAUDRATE, .read_timeout = std::chrono::milliseconds(500)});
  if (!port) return std::nullopt;
  return ReaderLoop{record, std::move(*port)};
}

void close_reader(ReaderLoop& loop) {
  std::cout.flush();
  loop.port.close();
}

}  // namespace

FunctionResult init(std::string_view usb_imu) {
  Module& m = module();
  std::lock_guard lock(m.mutex);
  if (m.shared) {
    const auto status = m.shared->set(record_key(usb_imu), record_bytes(TaoboticsRecord{}));
    if (status != SharedStoreStatus::OK) {
      taobotics_logger().print_error(fmt::format("{}{} cannot be entered in the shared table: {}", kLogName, usb_imu,
                                                 shared_store_status_name(status)));
      return FunctionResult::FAIL;
    }
    m.shared->erase(flag_key(usb_imu));
  } else {
    m.plain.insert_or_assign(std::string(usb_imu), TaoboticsRecord{});
    m.plain_flags.erase(std::string(usb_imu));
  }
  m.local.insert_or_assign(std::string(usb_imu), LocalRecord{});
  return FunctionResult::SUCCESS;
}

FunctionResult authorize(std::string_view usb_imu) { return imu_reader::imu_reader_authorize(usb_imu); }

FunctionResult enable(std::string_view usb_imu) {
  Module& m = module();
  std::unique_lock lock(m.mutex);
  if (!registered(m, usb_imu, "enable")) return FunctionResult::FAIL;
  lock.unlock();
  if (authorize(usb_imu) == FunctionResult::FAIL) process_exit(enum_value(FunctionResult::FAIL));
  lock.lock();
  stop_child(m, usb_imu, lock);
  if (!make_shared(m, usb_imu)) return FunctionResult::FAIL;
  if (const auto status = store_flag(m, usb_imu, FlagState::CLEAR); status != SharedStoreStatus::OK) {
    taobotics_logger().print_error(fmt::format("{}{} stop flag cannot be stored: {}", kLogName, usb_imu,
                                               shared_store_status_name(status)));
    return FunctionResult::FAIL;
  }
  ProcessChildLaunch launch;
  launch.role = "imu-reader:" + std::string(READER_ROLE);
  launch.role_arguments = {std::string(usb_imu), m.shared->name()};
  const auto child = process_child_launch(launch);
  if (!child) return FunctionResult::FAIL;
  m.children[std::string(usb_imu)] = *child;
  std::cout << "父进程 usb_imu_taobotics_shared_od_ =  " << table_text(m) << " \n" << std::endl;
  return FunctionResult::SUCCESS;
}

FunctionResult disable(std::string_view usb_imu) {
  Module& m = module();
  std::unique_lock lock(m.mutex);
  if (!registered(m, usb_imu, "disable")) return FunctionResult::FAIL;
  const auto status = store_flag(m, usb_imu, FlagState::SET);
  stop_child(m, usb_imu, lock);
  if (status != SharedStoreStatus::OK) {
    taobotics_logger().print_error(fmt::format("{}{} stop flag cannot be stored: {}", kLogName, usb_imu,
                                               shared_store_status_name(status)));
    return FunctionResult::FAIL;
  }
  return FunctionResult::SUCCESS;
}

FunctionResult upload(std::string_view usb_imu) {
  Module& m = module();
  std::lock_guard lock(m.mutex);
  if (!registered(m, usb_imu, "upload")) return FunctionResult::FAIL;
  // One read: the four readings of one store of the reader.
  if (const auto record = read_record(m, usb_imu)) {
    LocalRecord& local = m.local.find(usb_imu)->second;
    local.angle_degree = record->angle_degree;
    local.angular_velocity = record->angular_velocity;
    local.acceleration = record->acceleration;
    local.magnetometer = record->magnetometer;
  }
  return FunctionResult::SUCCESS;
}

#define TARVIC_TAOBOTICS_GETTER(name, field)                          \
  std::array<double, 3> name(std::string_view usb_imu) {             \
    Module& m = module();                                             \
    std::lock_guard lock(m.mutex);                                    \
    if (!registered(m, usb_imu, #name)) return {};                    \
    return m.local.find(usb_imu)->second.field;                       \
  }
TARVIC_TAOBOTICS_GETTER(get_angle, angle_degree)
TARVIC_TAOBOTICS_GETTER(get_angular_velocity, angular_velocity)
TARVIC_TAOBOTICS_GETTER(get_acceleration, acceleration)
TARVIC_TAOBOTICS_GETTER(get_magnetometer, magnetometer)
#undef TARVIC_TAOBOTICS_GETTER

int get_key(std::string_view usb_imu) {
  Module& m = module();
  std::lock_guard lock(m.mutex);
  const auto record = read_record(m, usb_imu);
  return record ? record->key : 0;
}

bool shared_table_is_shared() {
  std::lock_guard lock(module().mutex);
  return module().shared.has_value();
}

std::optional<TaoboticsRecord> shared_record(std::string_view usb_imu) {
  Module& m = module();
  std::lock_guard lock(m.mutex);
  return read_record(m, usb_imu);
}

std::optional<FlagState> process_kill_flag(std::string_view usb_imu) {
  Module& m = module();
  std::lock_guard lock(m.mutex);
  if (m.shared) return flag_of(m.shared->get(flag_key(usb_imu)));
  const auto it = m.plain_flags.find(usb_imu);
  return it == m.plain_flags.end() ? std::nullopt : std::optional<FlagState>(it->second);
}

std::optional<int> reader_child(std::string_view usb_imu) {
  Module& m = module();
  std::lock_guard lock(m.mutex);
  const auto it = m.children.find(usb_imu);
  return it == m.children.end() ? std::nullopt : std::optional<int>(it->second);
}

std::string shared_table_text() {
  Module& m = module();
  std::lock_guard lock(m.mutex);
  return table_text(m);
}

void stop_all() {
  Module& m = module();
  std::unique_lock lock(m.mutex);
  while (!m.children.empty()) stop_child(m, m.children.begin()->first, lock);
}

void reset_for_tests() {
  stop_all();
  Module& m = module();
  std::lock_guard lock(m.mutex);
  m.local.clear();
  m.plain.clear();
  m.plain_flags.clear();
  m.shared.reset();
}

// ---- the readers ------------------------------------------------------------------------

FunctionResult process_usb_imu_taobotics_comm(std::string_view usb_imu, SharedStore& parent_process_od_value) {
  Logger& logger = taobotics_logger();
  SharedStore& table = parent_process_od_value;
  logger.print_info("子进程 usb_imu = " + std::string(usb_imu));
  logger.print_info("子进程 od_value = " + store_text(table));
  // The reader's own copy of its record: the parser's state lives here from pass to pass.
  const auto bytes = table.get(record_key(usb_imu));
  const auto record = bytes ? record_of(*bytes) : std::nullopt;
  if (!record) {
    logger.print_error(fmt::format("{}{} has no record in the shared table", kLogName, usb_imu));
    return FunctionResult::FAIL;
  }
  auto loop = open_reader(usb_imu, *record);
  if (!loop) return FunctionResult::FAIL;
  const std::string key = record_key(usb_imu);
  const std::string stop_key = flag_key(usb_imu);
  bool store_failed = false;
  imu_reader::run_reader_passes(READ_PERIOD_S, [&]() -> bool {
    if (flag_of(table.get(stop_key)) == FlagState::SET) return false;
    // Only the record key is stored: a stop stored meanwhile under its own key stays.
    return reader_pass(*loop, [&](const TaoboticsRecord& parsed) {
      const auto status = table.set(key, record_bytes(parsed));
      if (status != SharedStoreStatus::OK && !store_failed) {
        store_failed = true;
        logger.print_error(fmt::format("{}{} record cannot be stored: {}", kLogName, usb_imu,
                                       shared_store_status_name(status)));
      }
    });
  });
  close_reader(*loop);
  return FunctionResult::SUCCESS;
}

FunctionResult thread_usb_imu_taobotics_comm(std::string_view usb_imu, std::stop_token stop) {
  std::cout << "usb_imu =  " << usb_imu << std::endl;
  Module& m = module();
  std::optional<TaoboticsRecord> record;
  {
    std::lock_guard lock(m.mutex);
    if (!registered(m, usb_imu, "thread_usb_imu_taobotics_comm")) return FunctionResult::FAIL;
    record = read_record(m, usb_imu);
  }
  auto loop = open_reader(usb_imu, record.value_or(TaoboticsRecord{}));
  if (!loop) return FunctionResult::FAIL;
  imu_reader::run_reader_passes(READ_PERIOD_S, [&]() -> bool {
    return reader_pass(*loop, [&](const TaoboticsRecord& parsed) {
      std::lock_guard lock(m.mutex);
      store_record(m, usb_imu, parsed);
    });
  }, stop);
  close_reader(*loop);
  return FunctionResult::SUCCESS;
}

int reader_child_main(const std::vector<std::string>& arguments) {
  process_child_install_signals();
  Logger& logger = taobotics_logger();
  if (arguments.size() != 2) {
    logger.print_error("taobotics_imu_usb reader started with bad arguments");
    return 2;
  }
  auto table = SharedStore::open(arguments[1]);
  if (!table) {
    logger.print_error(fmt::format("{}{} shared table {} cannot be opened", kLogName, arguments[0], arguments[1]));
    logger.flush();
    return 1;
  }
  const FunctionResult result = process_usb_imu_taobotics_comm(arguments[0], *table);
  std::cout.flush();
  logger.flush();
  return result == FunctionResult::SUCCESS ? 0 : 1;
}

int self_test_main() {
  const std::vector<std::string> ports = imu_reader::usb_serial_ports();
  taobotics_logger().print_info(fmt::format("当前电脑所连接的 {} 串口设备共 {} 个: {}", "USB", ports.size(),
                                            imu_reader::usb_serial_ports_text(ports)));
  const std::string usb_imu = "/dev/ttyUSB0";
  if (init(usb_imu) == FunctionResult::SUCCESS) enable(usb_imu);
  FixedIntervalScheduler scheduler(std::chrono::seconds(1));
  bool first = true;
  scheduler.run(std::stop_token{}, [&] {
    // The first grid point is now; the table is printed after each full second.
    if (std::exchange(first, false)) return true;
    std::cout << shared_table_text() << std::endl;
    return !CallbackSystemExit::instance().requested();
  });
  stop_all();
  return 0;
}

}  // namespace tarvic_core::taobotics_imu_usb
