/*
 * Runs the shared-table Taobotics reader: one static module holds a mutex, the local readings of
 * each registered device and a SharedReaderTable whose values are the raw bytes of a
 * TaoboticsRecord. `init` registers a device, `enable` starts a child that re-runs this program in
 * the reader role with the device path and the table's shared-memory name, and `upload` copies the
 * readings the child stored into the local map that the getters read. Every public call takes the
 * module mutex, and `stop_child`/`stop_all` release it while they wait. A thread form runs the
 * same reader loop in this process and stores through the module table.
 */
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
#include "tarvic_core/hardware/imu_reader/imu_reader_shared_table.hpp"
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
// Each enabled device uses two keys here, its record and its stop flag; a value must hold the
// whole record, which the static_assert below checks.
constexpr SharedStoreLayout kTableLayout{.slot_count = 32, .key_capacity = 256, .value_capacity = 512};

// Both sides of the table are this same program (the reader is re-executed from it), so the
// record travels as its bytes: exact, NaN included, and no text to parse 100 times a second.
static_assert(std::is_trivially_copyable_v<TaoboticsRecord>);
// A record larger than a table value fails at compile time instead of being refused when it is
// stored.
static_assert(sizeof(TaoboticsRecord) <= kTableLayout.value_capacity);

using imu_reader::shared_flag_key;
using imu_reader::shared_flag_of;
using imu_reader::shared_record_key;

// The view aliases the record's own memory, so it must be used before the record changes or goes
// away.
std::string_view record_bytes(const TaoboticsRecord& record) {
  return {reinterpret_cast<const char*>(&record), sizeof record};
}

// Any value whose length is not exactly the record size, such as an empty value, gives nullopt;
// the copy into a local record avoids reading the string's buffer as a misaligned struct.
std::optional<TaoboticsRecord> record_of(std::string_view bytes) {
  if (bytes.size() != sizeof(TaoboticsRecord)) return std::nullopt;
  TaoboticsRecord record;
  std::memcpy(&record, bytes.data(), sizeof record);
  return record;
}

// The four readings as of the last `upload`, zeros until then; the parser state stays in the
// shared record only.
struct LocalRecord {
  std::array<double, 3> angle_degree{};
  std::array<double, 3> angular_velocity{};
  std::array<double, 3> acceleration{};
  std::array<double, 3> magnetometer{};
};

// Being present in `local` is what makes a device registered; `mutex` guards both `local` and
// `table`.
struct Module {
  std::mutex mutex;
  std::map<std::string, LocalRecord, std::less<>> local;
  imu_reader::SharedReaderTable table{"/tarvic_taobotics", kTableLayout};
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
  // Only the first `key` bytes of `buff` are printed, with `key` clamped into range: key 3 prints
  // {0: b0, 1: b1, 2: b2}, and a negative key prints {}.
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
  // The stop flag appears only when the device has one, so a device that has been entered but
  // never enabled prints without it.
  if (flag) text += fmt::format(", 'process_kill_flag': {}", enum_value(*flag));
  return text + "}";
}

// Renders a raw store from the child's side: it walks a snapshot, keeps only record keys, and
// pairs each one with its flag key if that key exists.
std::string store_text(const SharedStore& store) {
  std::string text = "{";
  const auto pairs = store.snapshot();
  for (const auto& [key, value] : pairs) {
    // rfind at position 0 works as a prefix test for "r:".
    if (key.rfind("r:", 0) != 0) continue;
    const std::string path = key.substr(2);
    const auto flag = pairs.find(shared_flag_key(path));
    // A value of the wrong size prints as a zero record instead of being skipped.
    const auto record = record_of(value);
    text += (text.size() > 1 ? ", " : "") + py_repr(path) + ": " +
            record_text(record.value_or(TaoboticsRecord{}),
                        shared_flag_of(flag == pairs.end() ? std::nullopt : std::optional<std::string>(flag->second)));
  }
  return text + "}";
}

// The same text built from the parent's table, in path order.
std::string table_text(const Module& m) {
  std::string text = "{";
  for (const auto& entry : m.table.entries()) {
    text += (text.size() > 1 ? ", " : "") + py_repr(entry.usb_imu) + ": " +
            record_text(record_of(entry.record).value_or(TaoboticsRecord{}), entry.flag);
  }
  return text + "}";
}

// Gives nullopt both for a device the table lacks and for stored bytes of the wrong size.
std::optional<TaoboticsRecord> read_record(const Module& m, std::string_view usb_imu) {
  const auto bytes = m.table.record(usb_imu);
  return bytes ? record_of(*bytes) : std::nullopt;
}

SharedStoreStatus store_record(Module& m, std::string_view usb_imu, const TaoboticsRecord& record) {
  return m.table.set_record(usb_imu, record_bytes(record));
}

SharedStoreStatus store_flag(Module& m, std::string_view usb_imu, FlagState flag) {
  return m.table.set_flag(usb_imu, flag);
}

bool registered(const Module& m, std::string_view usb_imu, std::string_view operation) {
  if (m.local.contains(usb_imu)) return true;
  taobotics_logger().print_error(
      fmt::format("{}{} is not registered: init it before {}", kLogName, usb_imu, operation));
  return false;
}


// Makes the table shared, once: every later device goes into the same table, so a reader
// started earlier keeps writing where `upload` and `disable` look.
bool make_shared(Module& m, std::string_view usb_imu) {
  const std::string error = m.table.make_shared();
  if (error.empty()) return true;
  taobotics_logger().print_error(fmt::format("{}{} {}", kLogName, usb_imu, error));
  return false;
}

// What the reader loop of both forms does once the port is open.
struct ReaderLoop {
  // The parser's state, carried from pass to pass; it starts as the record the reader was opened
  // with.
  TaoboticsRecord record;
  imu_reader::ReaderPort port;
};

// One pass: false once the loop is to end. `store` keeps the record where the other side reads it.
template <class Store>
bool reader_pass(ReaderLoop& loop, Store&& store) {
  // nullopt means the port has failed and ends the loop; an empty read means nothing has arrived,
  // so the pass stores nothing.
  const auto bytes = loop.port.read_waiting();
  if (!bytes) return false;
  if (bytes->empty()) return true;
  taobotics::handle_serial_data(
      loop.record, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()),
      std::cout);
  // The record is stored after every non-empty read, even one that completed no frame.
  store(loop.record);
  return true;
}

std::optional<ReaderLoop> open_reader(std::string_view usb_imu, const TaoboticsRecord& record) {
  // A 500 ms read timeout matches TIMEOUT_S, which the record text reports.
  auto port = imu_reader::ReaderPort::open(kLogName, std::string(usb_imu),
                                           {.baud_rate = BAUDRATE, .read_timeout = std::chrono::milliseconds(500)});
  if (!port) return std::nullopt;
  return ReaderLoop{record, std::move(*port)};
}

void close_reader(ReaderLoop& loop) {
  // The parser writes to std::cout, so its output is flushed before the port goes.
  std::cout.flush();
  loop.port.close();
}

}  // namespace

FunctionResult init(std::string_view usb_imu) {
  Module& m = module();
  std::lock_guard lock(m.mutex);
  // Entering again replaces the record with a zero record and drops any stop flag; the table is
  // tried first, so a failure leaves the local map untouched.
  if (const auto status = m.table.enter(usb_imu, record_bytes(TaoboticsRecord{})); status != SharedStoreStatus::OK) {
    taobotics_logger().print_error(fmt::format("{}{} cannot be entered in the shared table: {}", kLogName, usb_imu,
                                               shared_store_status_name(status)));
    return FunctionResult::FAIL;
  }
  m.local.insert_or_assign(std::string(usb_imu), LocalRecord{});
  return FunctionResult::SUCCESS;
}

FunctionResult authorize(std::string_view usb_imu) { return imu_reader::imu_reader_authorize(usb_imu); }

FunctionResult enable(std::string_view usb_imu) {
  Module& m = module();
  std::unique_lock lock(m.mutex);
  if (!registered(m, usb_imu, "enable")) return FunctionResult::FAIL;
  // The lock is released around `authorize` so other operations can run while the device node is
  // checked; a FAIL there ends the whole process.
  lock.unlock();
  if (authorize(usb_imu) == FunctionResult::FAIL) process_exit(enum_value(FunctionResult::FAIL));
  lock.lock();
  // Any reader already running for the device is stopped before a new one starts, so two readers
  // never hold the same port.
  m.table.stop_child(usb_imu, lock);
  if (!make_shared(m, usb_imu)) return FunctionResult::FAIL;
  // CLEAR is stored before the child starts, so it cannot see a SET left by an earlier `disable`
  // and end at once.
  if (const auto status = store_flag(m, usb_imu, FlagState::CLEAR); status != SharedStoreStatus::OK) {
    taobotics_logger().print_error(fmt::format("{}{} stop flag cannot be stored: {}", kLogName, usb_imu,
                                               shared_store_status_name(status)));
    return FunctionResult::FAIL;
  }
  // `store()` cannot be null here because `make_shared` has just succeeded; the two arguments are
  // exactly what `reader_child_main` expects.
  if (!m.table.start_child(usb_imu, "imu-reader:" + std::string(READER_ROLE),
                           {std::string(usb_imu), m.table.store()->name()})) {
    return FunctionResult::FAIL;
  }
  std::cout << "父进程 usb_imu_taobotics_shared_od_ =  " << table_text(m) << " \n" << std::endl;
  return FunctionResult::SUCCESS;
}

FunctionResult disable(std::string_view usb_imu) {
  Module& m = module();
  std::unique_lock lock(m.mutex);
  if (!registered(m, usb_imu, "disable")) return FunctionResult::FAIL;
  // SET is stored first so a child that polls its flag can end on its own; the child is stopped
  // even when that store failed, and the failure is reported afterwards.
  const auto status = store_flag(m, usb_imu, FlagState::SET);
  m.table.stop_child(usb_imu, lock);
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
    // `find` cannot miss because `registered` has just checked the key; when no readable record
    // exists, the local readings stay as they were and the result is still SUCCESS.
    LocalRecord& local = m.local.find(usb_imu)->second;
    local.angle_degree = record->angle_degree;
    local.angular_velocity = record->angular_velocity;
    local.acceleration = record->acceleration;
    local.magnetometer = record->magnetometer;
  }
  return FunctionResult::SUCCESS;
}

// Each getter copies the readings under the lock; an unregistered path gives three zeros.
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
  return module().table.is_shared();
}

std::optional<TaoboticsRecord> shared_record(std::string_view usb_imu) {
  Module& m = module();
  std::lock_guard lock(m.mutex);
  return read_record(m, usb_imu);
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

std::string shared_table_text() {
  Module& m = module();
  std::lock_guard lock(m.mutex);
  return table_text(m);
}

void stop_all() {
  Module& m = module();
  // A unique_lock is needed because `stop_all` releases the mutex while it waits for the children.
  std::unique_lock lock(m.mutex);
  m.table.stop_all(lock);
}

void reset_for_tests() {
  // `stop_all` takes the mutex itself, so it runs before the lock below; calling it with the
  // non-recursive mutex already held would deadlock.
  stop_all();
  Module& m = module();
  std::lock_guard lock(m.mutex);
  m.local.clear();
  m.table.reset();
}

// ---- the readers ------------------------------------------------------------------------

FunctionResult process_usb_imu_taobotics_comm(std::string_view usb_imu, SharedStore& parent_process_od_value) {
  Logger& logger = taobotics_logger();
  SharedStore& table = parent_process_od_value;
  logger.print_info("子进程 usb_imu = " + std::string(usb_imu));
  logger.print_info("子进程 od_value = " + store_text(table));
  // The reader's own copy of its record: the parser's state lives here from pass to pass.
  const auto bytes = table.get(shared_record_key(usb_imu));
  const auto record = bytes ? record_of(*bytes) : std::nullopt;
  // No record means the device was never entered, or its stored bytes have the wrong size.
  if (!record) {
    logger.print_error(fmt::format("{}{} has no record in the shared table", kLogName, usb_imu));
    return FunctionResult::FAIL;
  }
  auto loop = open_reader(usb_imu, *record);
  if (!loop) return FunctionResult::FAIL;
  const std::string key = shared_record_key(usb_imu);
  const std::string stop_key = shared_flag_key(usb_imu);
  // Only the first failed store is logged; later failures stay silent for the rest of the run.
  bool store_failed = false;
  imu_reader::run_reader_passes(READ_PERIOD_S, [&]() -> bool {
    // The flag is read before every pass, and only SET ends the loop; CLEAR or a missing flag lets
    // it continue.
    if (shared_flag_of(table.get(stop_key)) == FlagState::SET) return false;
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
  // SUCCESS is returned however the loop ended, including when the port was lost.
  return FunctionResult::SUCCESS;
}

FunctionResult thread_usb_imu_taobotics_comm(std::string_view usb_imu, std::stop_token stop) {
  std::cout << "usb_imu =  " << usb_imu << std::endl;
  Module& m = module();
  std::optional<TaoboticsRecord> record;
  {
    // The starting record is read under the lock, and the lock is released before the port is
    // opened so other calls are not held up.
    std::lock_guard lock(m.mutex);
    if (!registered(m, usb_imu, "thread_usb_imu_taobotics_comm")) return FunctionResult::FAIL;
    record = read_record(m, usb_imu);
  }
  // A device with no readable record starts from a zero record.
  auto loop = open_reader(usb_imu, record.value_or(TaoboticsRecord{}));
  if (!loop) return FunctionResult::FAIL;
  imu_reader::run_reader_passes(READ_PERIOD_S, [&]() -> bool {
    return reader_pass(*loop, [&](const TaoboticsRecord& parsed) {
      // Each store takes the lock only briefly, and its status is ignored.
      std::lock_guard lock(m.mutex);
      store_record(m, usb_imu, parsed);
    });
  }, stop);
  close_reader(*loop);
  return FunctionResult::SUCCESS;
}

int reader_child_main(const std::vector<std::string>& arguments) {
  // The signal handlers are installed first so that an end request can stop the reader loop.
  process_child_install_signals();
  Logger& logger = taobotics_logger();
  if (arguments.size() != 2) {
    logger.print_error("taobotics_imu_usb reader started with bad arguments");
    // Status 2 means wrong arguments; 1 means either the table could not be opened or the reader
    // failed.
    return 2;
  }
  auto table = SharedStore::open(arguments[1]);
  if (!table) {
    logger.print_error(fmt::format("{}{} shared table {} cannot be opened", kLogName, arguments[0], arguments[1]));
    logger.flush();
    return 1;
  }
  const FunctionResult result = process_usb_imu_taobotics_comm(arguments[0], *table);
  // Both streams are flushed so the child's last output is not lost when it exits.
  std::cout.flush();
  logger.flush();
  return result == FunctionResult::SUCCESS ? 0 : 1;
}

int self_test_main() {
  const std::vector<std::string> ports = imu_reader::usb_serial_ports();
  taobotics_logger().print_info(fmt::format("当前电脑所连接的 {} 串口设备共 {} 个: {}", "USB", ports.size(),
                                            imu_reader::usb_serial_ports_text(ports)));
  const std::string usb_imu = "/dev/ttyUSB0";
  // The device is enabled only after it has been entered successfully.
  if (init(usb_imu) == FunctionResult::SUCCESS) enable(usb_imu);
  FixedIntervalScheduler scheduler(std::chrono::seconds(1));
  bool first = true;
  scheduler.run(std::stop_token{}, [&] {
    // The first grid point is now; the table is printed after each full second.
    if (std::exchange(first, false)) return true;
    std::cout << shared_table_text() << std::endl;
    return !CallbackSystemExit::instance().requested();
  });
  // The children are stopped before the self-test returns.
  stop_all();
  return 0;
}

}  // namespace tarvic_core::taobotics_imu_usb
