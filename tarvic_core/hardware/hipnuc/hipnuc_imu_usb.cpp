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
constexpr std::chrono::milliseconds kChildStopGrace{1000};

std::string readings_key(std::string_view usb_imu) { return "r:" + std::string(usb_imu); }
std::string flag_key(std::string_view usb_imu) { return "k:" + std::string(usb_imu); }

Json readings_json(const ImuRecord& record) {
  Json json = Json::object();
  json["quat"] = record.quat;
  json["angle_degree"] = record.angle_degree;
  json["angular_velocity"] = record.angular_velocity;
  json["acceleration"] = record.acceleration;
  return json;
}

std::optional<ImuRecord> record_of(const Json& json) {
  std::string error;
  auto record = imu_reader::parse_imu_datagram(py_repr(json), error);
  return record;
}

struct Module {
  std::mutex mutex;
  std::map<std::string, ImuRecord, std::less<>> own;
  // The shared table while it is still plain (before the first start).
  std::map<std::string, ImuRecord, std::less<>> plain;
  std::map<std::string, FlagState, std::less<>> plain_flags;
  std::optional<SharedStore> shared;
  double read_period = 0.002;
  std::map<std::string, pid_t, std::less<>> children;
};

Module& module() {
  static Module instance;
  return instance;
}

std::string shared_text(Module& m) {
  std::string text = "{";
  bool first = true;
  auto add = [&](const std::string& path, const ImuRecord& record, std::optional<FlagState> flag) {
    if (!first) text += ", ";
    first = false;
    std::string body = imu_reader::imu_datagram_text(record);
    if (flag) {
      body.pop_back();
      body += fmt::format(", 'process_kill_flag': {}}}", enum_value(*flag));
    }
    text += py_repr(path) + ": " + body;
  };
  if (m.shared) {
    for (const auto& [key, value] : m.shared->snapshot()) {
      if (key.rfind("r:", 0) != 0) continue;
      const std::string path = key.substr(2);
      const auto json = Json::parse(value, nullptr, false);
      const auto record = json.is_discarded() ? std::nullopt : record_of(json);
      const auto flag = m.shared->get(flag_key(path));
      std::optional<FlagState> state;
      if (flag) state = *flag == "1" ? FlagState::SET : FlagState::CLEAR;
      add(path, record.value_or(ImuRecord{}), state);
    }
  } else {
    for (const auto& [path, record] : m.plain) {
      const auto flag = m.plain_flags.find(path);
      add(path, record, flag == m.plain_flags.end() ? std::nullopt : std::optional<FlagState>(flag->second));
    }
  }
  return text + "}";
}

void set_flag(Module& m, std::string_view usb_imu, FlagState flag) {
  if (m.shared) {
    m.shared->set(flag_key(usb_imu), std::to_string(enum_value(flag)));
  } else {
    m.plain_flags.insert_or_assign(std::string(usb_imu), flag);
  }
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

}  // namespace

FunctionResult init(std::string_view usb_imu) {
  Module& m = module();
  std::lock_guard lock(m.mutex);
  if (m.shared) {
    m.shared->set_json(readings_key(usb_imu), readings_json({}));
    m.shared->erase(flag_key(usb_imu));
  } else {
    m.plain.insert_or_assign(std::string(usb_imu), ImuRecord{});
    m.plain_flags.erase(std::string(usb_imu));
  }
  m.own.insert_or_assign(std::string(usb_imu), ImuRecord{});
  return FunctionResult::SUCCESS;
}

FunctionResult authorize(std::string_view usb_imu) { return imu_reader::imu_reader_authorize(usb_imu); }

FunctionResult comm(const CommArgs& args) {
  Module& m = module();
  std::unique_lock lock(m.mutex);
  if (!(args.frequency > 0) || !std::isfinite(args.frequency)) {
    hipnuc::hipnuc_logger().print_error(
        fmt::format("{}{} frequency error: {}", kLogName, args.usb_imu, py_repr(args.frequency)));
    return FunctionResult::FAIL;
  }
  m.read_period = 1.0 / args.frequency;
  const bool known = m.shared ? m.shared->get(readings_key(args.usb_imu)).has_value() : m.plain.contains(args.usb_imu);
  if (!known) {
    hipnuc::hipnuc_logger().print_error(
        fmt::format("{}{} is not registered: init it before comm", kLogName, args.usb_imu));
    return FunctionResult::FAIL;
  }
  if (!args.enable) {
    set_flag(m, args.usb_imu, FlagState::SET);
    stop_child(m, args.usb_imu, lock);
    return FunctionResult::SUCCESS;
  }
  lock.unlock();
  if (authorize(args.usb_imu) == FunctionResult::FAIL) process_exit(enum_value(FunctionResult::FAIL));
  lock.lock();
  stop_child(m, args.usb_imu, lock);
  if (!m.shared) {
    const std::string name = fmt::format("/tarvic_hipnuc_{}", ::getpid());
    m.shared = SharedStore::create(name, {.slot_count = 32, .key_capacity = 128, .value_capacity = 1024});
    if (!m.shared) {
      hipnuc::hipnuc_logger().print_error(fmt::format("{}{} shared table cannot be made", kLogName, args.usb_imu));
      return FunctionResult::FAIL;
    }
    for (const auto& [path, record] : m.plain) m.shared->set_json(readings_key(path), readings_json(record));
    for (const auto& [path, flag] : m.plain_flags) m.shared->set(flag_key(path), std::to_string(enum_value(flag)));
    m.plain.clear();
    m.plain_flags.clear();
  }
  set_flag(m, args.usb_imu, FlagState::CLEAR);
  ProcessChildLaunch launch;
  launch.role = "imu-reader:" + std::string(READER_ROLE);
  launch.role_arguments = {std::string(args.usb_imu), m.shared->name(), py_repr(m.read_period)};
  const auto child = process_child_launch(launch);
  if (!child) return FunctionResult::FAIL;
  m.children[std::string(args.usb_imu)] = *child;
  hipnuc::hipnuc_logger().print_info("父进程 usb_imu_hipnuc_shared_od_ = " + shared_text(m));
  return FunctionResult::SUCCESS;
}

FunctionResult upload(std::string_view usb_imu) {
  Module& m = module();
  std::lock_guard lock(m.mutex);
  const auto own = m.own.find(usb_imu);
  if (own == m.own.end()) return FunctionResult::SUCCESS;
  if (m.shared) {
    // One fetch: the four readings of one store of the reader.
    if (const auto json = m.shared->get_json(readings_key(usb_imu))) {
      if (const auto record = record_of(*json)) own->second = *record;
    }
  } else if (const auto plain = m.plain.find(usb_imu); plain != m.plain.end()) {
    own->second = plain->second;
  }
  return FunctionResult::SUCCESS;
}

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
  return module().shared.has_value();
}

std::optional<ImuRecord> shared_record(std::string_view usb_imu) {
  Module& m = module();
  std::lock_guard lock(m.mutex);
  if (!m.shared) {
    const auto it = m.plain.find(usb_imu);
    return it == m.plain.end() ? std::nullopt : std::optional<ImuRecord>(it->second);
  }
  const auto json = m.shared->get_json(readings_key(usb_imu));
  return json ? record_of(*json) : std::nullopt;
}

std::optional<FlagState> process_kill_flag(std::string_view usb_imu) {
  Module& m = module();
  std::lock_guard lock(m.mutex);
  if (!m.shared) {
    const auto it = m.plain_flags.find(usb_imu);
    return it == m.plain_flags.end() ? std::nullopt : std::optional<FlagState>(it->second);
  }
  const auto flag = m.shared->get(flag_key(usb_imu));
  if (!flag) return std::nullopt;
  return *flag == "1" ? FlagState::SET : FlagState::CLEAR;
}

std::optional<int> reader_child(std::string_view usb_imu) {
  Module& m = module();
  std::lock_guard lock(m.mutex);
  const auto it = m.children.find(usb_imu);
  return it == m.children.end() ? std::nullopt : std::optional<int>(it->second);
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
  m.own.clear();
  m.plain.clear();
  m.plain_flags.clear();
  m.shared.reset();
  m.read_period = 0.002;
}

// ---- the reader child ------------------------------------------------------------------

int reader_child_main(const std::vector<std::string>& arguments) {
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
    if (table->get(flag_key(usb_imu)) == std::optional<std::string>("1")) return false;
    const auto bytes = port->read_waiting();
    if (!bytes) return false;
    if (!bytes->empty()) reader.feed(*bytes);
    // At most one record a pass, the oldest; only the readings key is stored.
    if (auto reading = reader.next_reading()) table->set_json(readings_key(usb_imu), *reading);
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
