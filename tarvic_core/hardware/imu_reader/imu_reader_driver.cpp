/*
 * Implements the loopback IMU driver. init registers a device's port and an empty entry in table_
 * (under table_mutex_). comm then opens a receive socket on that port and a send socket, starts a
 * ReceiveThread whose store callback overwrites the device's entry, and launches a reader child
 * process that inherits the send socket. The thread and child sit in readers_ (under
 * readers_mutex_) until stop_reader takes them out. The file also parses the child's arguments,
 * derives compatible orientation readings and runs a self-test.
 */
#include "tarvic_core/hardware/imu_reader/imu_reader_driver.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <thread>

#include <fmt/format.h>

#include "tarvic_core/callback/zq_callback.hpp"
#include "tarvic_core/hardware/imu_reader/imu_orientation.hpp"
#include "tarvic_core/hardware/imu_reader/imu_reader_authorize.hpp"
#include "tarvic_core/hardware/imu_reader/imu_reader_ports.hpp"
#include "tarvic_core/hardware/imu_reader/imu_reader_receiver.hpp"
#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/predefine/zq_enum.hpp"
#include "tarvic_core/process/zq_process_child.hpp"
#include "tarvic_core/tools/zq_tools_exit.hpp"
#include "tarvic_core/tools/zq_tools_pytext.hpp"
#include "tarvic_core/tools/zq_tools_scheduler.hpp"
#include "tarvic_core/tools/zq_tools_serial.hpp"

namespace tarvic_core::imu_reader {

namespace {

// How long process_child_stop waits for a reader child before it stops waiting.
constexpr std::chrono::milliseconds kChildStopGrace{1000};

Logger& logger() { return Logger::instance(); }

// Splices the kill flag into the datagram text by replacing the closing brace with ", 'kill_flag':
// N}", where N is the flag's enum value.
std::string record_text(const ImuRecord& values, std::optional<FlagState> kill_flag) {
  std::string text = imu_datagram_text(values);
  if (kill_flag) {
    text.pop_back();
    text += fmt::format(", 'kill_flag': {}}}", enum_value(*kill_flag));
  }
  return text;
}

}  // namespace

// Whole finite values below 1e15 print as integers, so 100.0 prints as "100". Others such as 0.5,
// NaN or infinity go through py_repr.
std::string frequency_text(double frequency) {
  if (std::isfinite(frequency) && frequency == std::floor(frequency) && std::fabs(frequency) < 1e15) {
    return fmt::format("{}", static_cast<long long>(frequency));
  }
  return py_repr(frequency);
}

LoopbackImuDriver::LoopbackImuDriver(LoopbackDriverForm form) : loopback_form_(std::move(form)) {}

LoopbackImuDriver::~LoopbackImuDriver() { stop_all(); }

// A second init of the same path replaces its entry with a default Device, so the last record is
// discarded.
FunctionResult LoopbackImuDriver::init(std::string_view usb_imu) {
  if (loopback_form_.log_init) logger().print_info(fmt::format("USB_IMU init: {}...", usb_imu));
  // The port goes with the device from its first registration on.
  LoopbackPorts::instance().port_for(loopback_form_.name, std::string(usb_imu));
  std::lock_guard lock(table_mutex_);
  table_.insert_or_assign(std::string(usb_imu), Device{});
  return FunctionResult::SUCCESS;
}

FunctionResult LoopbackImuDriver::authorize(std::string_view usb_imu) { return imu_reader_authorize(usb_imu); }

std::string LoopbackImuDriver::table_text() const {
  std::lock_guard lock(table_mutex_);
  std::string text = "{";
  bool first = true;
  for (const auto& [path, device] : table_) {
    if (!first) text += ", ";
    first = false;
    text += py_repr(path) + ": " + record_text(device.values, device.kill_flag);
  }
  return text + "}";
}

// Checks run in this order: frequency, registration, then the disable path. Next come the access
// check, stopping any old reader and clearing the kill flag. Then the two sockets, the receive
// thread and the child launch, and finally the reader is recorded.
FunctionResult LoopbackImuDriver::comm(const LoopbackCommArgs& args) {
  const LoopbackDriverForm& form = loopback_form_;
  const std::string usb_imu(args.usb_imu);
  const auto& accepted = form.frequencies;
  // Exact floating comparison against the accepted list, so 100 matches 100.0 but 99.9999 does
  // not. An empty list accepts any finite positive frequency.
  const bool frequency_ok = accepted.empty()
                                ? std::isfinite(args.frequency) && args.frequency > 0
                                : std::find(accepted.begin(), accepted.end(), args.frequency) != accepted.end();
  if (!frequency_ok) {
    logger().print_error(
        fmt::format("{}{} frequency error: {}", form.log_name, usb_imu, frequency_text(args.frequency)));
    return FunctionResult::FAIL;
  }
  {
    std::lock_guard lock(table_mutex_);
    if (!table_.contains(usb_imu)) {
      logger().print_error(fmt::format("{}{} is not registered: init it before comm", form.log_name, usb_imu));
      return FunctionResult::FAIL;
    }
  }
  auto& ports = LoopbackPorts::instance();
  const std::uint16_t port = ports.port_for(form.name, usb_imu);
  const std::string host = ports.host();
  // For example, 200 Hz gives a period of 0.005 s, which goes to the child as py_repr text.
  const double period = 1.0 / args.frequency;

  if (!args.enable) {
    // Stopped first, so no datagram in flight replaces the record and its mark afterwards.
    stop_reader(usb_imu);
    std::lock_guard lock(table_mutex_);
    if (auto it = table_.find(usb_imu); it != table_.end()) it->second.kill_flag = FlagState::SET;
    return FunctionResult::SUCCESS;
  }

  // Only forms with check_access run the check. A failure either ends the process or returns FAIL,
  // depending on the form.
  if (form.check_access && authorize(usb_imu) == FunctionResult::FAIL) {
    if (form.exit_on_authorize_fail) process_exit(enum_value(FunctionResult::FAIL));
    return FunctionResult::FAIL;
  }
  // A second start replaces the running reader (a new frequency, say) instead of a second one.
  stop_reader(usb_imu);
  {
    std::lock_guard lock(table_mutex_);
    // CLEAR marks the device as running again after an earlier disable.
    if (auto it = table_.find(usb_imu); it != table_.end()) it->second.kill_flag = FlagState::CLEAR;
  }

  const net::Endpoint address{host, port};
  logger().print_info("子线程 usb_imu = " + usb_imu);
  logger().print_info("子线程 od = " + table_text());
  logger().print_info("子线程 接收 socket_address = " + py_address(host, port));
  // Reads errno when it logs, so it must be called right after the failing socket call. The
  // message joins log_name, path, create_error, the step and the system reason.
  auto fail_socket = [&](const std::string& what) {
    logger().print_error(
        fmt::format("{}{}{}{}: {}", form.log_name, usb_imu, form.create_error, what, std::strerror(errno)));
    return FunctionResult::FAIL;
  };
  net::UdpSocket receive = net::UdpSocket::open();
  if (!receive.valid()) return fail_socket("socket");
  // If another socket already holds this port, the bind fails and comm returns FAIL.
  if (!receive.bind_exclusive(address)) return fail_socket(fmt::format("bind {}", py_address(host, port)));
  if (!receive.set_receive_buffer(form.receive_buffer)) return fail_socket("SO_RCVBUF");
  // The child's send address is bound here, so the receive thread knows its one sender.
  net::UdpSocket send = net::UdpSocket::open();
  // Port 0 lets the system choose the send port. local_endpoint then reports the chosen address.
  if (!send.valid() || !send.bind_exclusive({host, 0})) return fail_socket("send socket");
  const auto sender = send.local_endpoint();
  if (!sender) return fail_socket("send socket address");

  ReceiverOptions options;
  options.device = usb_imu;
  options.log_name = form.log_name;
  // Frequency counting runs when the caller asks for it or when the form always counts.
  options.check_frequency = args.check_frequency || form.always_count;
  options.datagram_limit = 256;
  options.sender = *sender;
  options.store = [this, usb_imu](const ImuRecord& record) {
    std::lock_guard lock(table_mutex_);
    // A datagram replaces the record whole, its kill flag included.
    table_.insert_or_assign(usb_imu, Device{record, std::nullopt});
  };
  auto thread = std::make_unique<ReceiveThread>(std::move(receive), std::move(options));
  std::this_thread::sleep_for(start_pause_);

  ProcessChildLaunch launch;
  launch.role = "imu-reader:" + form.name;
  // The order here must match parse_reader_child_arguments: path, port, period, host, descriptor.
  // The descriptor number is valid in the child because it is listed in inherited_fds.
  launch.role_arguments = {usb_imu, std::to_string(port), py_repr(period), host, std::to_string(send.fd())};
  launch.inherited_fds = {send.fd()};
  const auto child = process_child_launch(launch);
  // Resets the parent's send socket object. The child uses the descriptor it inherited.
  send = net::UdpSocket();
  // When the launch fails, the thread is stopped and nothing is recorded in readers_. The kill
  // flag stays CLEAR.
  if (!child) {
    thread->stop();
    return FunctionResult::FAIL;
  }
  thread->watch_child(*child);
  {
    std::lock_guard lock(readers_mutex_);
    // Any earlier reader for this path was already removed by the stop_reader call above.
    readers_[usb_imu] = Reader{std::move(thread), *child};
  }
  std::this_thread::sleep_for(start_pause_);
  return FunctionResult::SUCCESS;
}

// The reader is moved out under the lock, and the stopping then happens without it held, so the
// waits do not block other users of readers_. The order is: ask the thread to stop, stop the child
// within the grace, then finish the thread.
void LoopbackImuDriver::stop_reader(const std::string& usb_imu) {
  Reader reader;
  {
    std::lock_guard lock(readers_mutex_);
    auto it = readers_.find(usb_imu);
    if (it == readers_.end()) return;
    reader = std::move(it->second);
    readers_.erase(it);
  }
  if (reader.thread) reader.thread->request_stop();
  if (reader.child > 0) process_child_stop(reader.child, kChildStopGrace);
  if (reader.thread) reader.thread->stop();
}

// Paths are copied first because stop_reader takes readers_mutex_ itself.
void LoopbackImuDriver::stop_all() {
  std::vector<std::string> paths;
  {
    std::lock_guard lock(readers_mutex_);
    for (const auto& [path, reader] : readers_) paths.push_back(path);
  }
  for (const auto& path : paths) stop_reader(path);
}

// Nothing to upload, so it reports SUCCESS for any path.
FunctionResult LoopbackImuDriver::upload(std::string_view) { return FunctionResult::SUCCESS; }

// An unregistered path reads as zeros, and so do the three getters below.
std::array<double, 4> LoopbackImuDriver::get_quat(std::string_view usb_imu) const {
  std::lock_guard lock(table_mutex_);
  const auto it = table_.find(usb_imu);
  return it == table_.end() ? std::array<double, 4>{} : it->second.values.quat;
}

std::array<double, 3> LoopbackImuDriver::get_angle(std::string_view usb_imu) const {
  std::lock_guard lock(table_mutex_);
  const auto it = table_.find(usb_imu);
  return it == table_.end() ? std::array<double, 3>{} : it->second.values.angle_degree;
}

std::array<double, 3> LoopbackImuDriver::get_angular_velocity(std::string_view usb_imu) const {
  std::lock_guard lock(table_mutex_);
  const auto it = table_.find(usb_imu);
  return it == table_.end() ? std::array<double, 3>{} : it->second.values.angular_velocity;
}

std::array<double, 3> LoopbackImuDriver::get_acceleration(std::string_view usb_imu) const {
  std::lock_guard lock(table_mutex_);
  const auto it = table_.find(usb_imu);
  return it == table_.end() ? std::array<double, 3>{} : it->second.values.acceleration;
}

std::size_t LoopbackImuDriver::size() const {
  std::lock_guard lock(table_mutex_);
  return table_.size();
}

// Empty for an unregistered path, and also for an entry last written by a datagram, which carries
// no flag.
std::optional<FlagState> LoopbackImuDriver::kill_flag(std::string_view usb_imu) const {
  std::lock_guard lock(table_mutex_);
  const auto it = table_.find(usb_imu);
  return it == table_.end() ? std::nullopt : it->second.kill_flag;
}

std::optional<ImuRecord> LoopbackImuDriver::record(std::string_view usb_imu) const {
  std::lock_guard lock(table_mutex_);
  const auto it = table_.find(usb_imu);
  if (it == table_.end()) return std::nullopt;
  return it->second.values;
}

// True only when the path has a recorded reader whose thread reports that it is running.
bool LoopbackImuDriver::reader_running(std::string_view usb_imu) const {
  std::lock_guard lock(readers_mutex_);
  const auto it = readers_.find(usb_imu);
  return it != readers_.end() && it->second.thread && it->second.thread->running();
}

std::optional<pid_t> LoopbackImuDriver::reader_child(std::string_view usb_imu) const {
  std::lock_guard lock(readers_mutex_);
  const auto it = readers_.find(usb_imu);
  if (it == readers_.end()) return std::nullopt;
  return it->second.child;
}

// Reads the port with port_of, not with the port_for that init and comm use.
std::uint16_t LoopbackImuDriver::port(std::string_view usb_imu) const {
  return LoopbackPorts::instance().port_of(loopback_form_.name, std::string(usb_imu));
}

void LoopbackImuDriver::set_start_pause(std::chrono::milliseconds pause) { start_pause_ = pause; }

// Expects exactly the five arguments that comm passes. A value that from_chars cannot read keeps
// its default (port 0, period 0, descriptor -1), and the range check then rejects it. "nan" as the
// period also fails, because !(period > 0) is true for NaN.
std::optional<ReaderChildArguments> parse_reader_child_arguments(const std::string& module,
                                                                 const std::vector<std::string>& arguments) {
  if (arguments.size() != 5) {
    logger().print_error(fmt::format("{} reader started with {} arguments, not 5", module, arguments.size()));
    return std::nullopt;
  }
  int port = 0;
  int fd = -1;
  double period = 0;
  std::from_chars(arguments[1].data(), arguments[1].data() + arguments[1].size(), port);
  std::from_chars(arguments[2].data(), arguments[2].data() + arguments[2].size(), period);
  std::from_chars(arguments[4].data(), arguments[4].data() + arguments[4].size(), fd);
  if (port <= 0 || port > 65535 || !(period > 0) || fd < 0) {
    logger().print_error(module + " reader started with bad arguments");
    return std::nullopt;
  }
  ReaderChildArguments parsed;
  parsed.usb_imu = arguments[0];
  parsed.port = static_cast<std::uint16_t>(port);
  parsed.period = period;
  parsed.host = arguments[3];
  // parsed.socket adopts the inherited descriptor.
  parsed.socket = net::UdpSocket::adopt(net::FileDescriptor(fd));
  return parsed;
}

// Same derivation as the HiPNUC self-test: roll shifted by a half turn, pitch negated, angular
// velocity X and Y swapped with Z negated, two quaternions, and gravity projected through each.
ImuDataUpdate imu_data_update(const std::array<double, 4>& raw_quat, const std::array<double, 3>& raw_euler,
                              const std::array<double, 3>& raw_angular_velocity) {
  ImuDataUpdate update;
  update.compatible_euler_angle = {raw_euler[0] > 0 ? raw_euler[0] - 180 : raw_euler[0] + 180, -raw_euler[1],
                                   raw_euler[2]};
  update.compatible_angular_velocity = {raw_angular_velocity[1], raw_angular_velocity[0], -raw_angular_velocity[2]};
  const Eigen::Vector4d from_euler = euler_angle_ypr_to_quat(
      {update.compatible_euler_angle[0], update.compatible_euler_angle[1], update.compatible_euler_angle[2]});
  update.quat_from_euler = {from_euler[0], from_euler[1], from_euler[2], from_euler[3]};
  update.quat_from_trick = {-raw_quat[3], -raw_quat[2], -raw_quat[0], raw_quat[1]};
  Eigen::Matrix<float, Eigen::Dynamic, 3> gravity(1, 3);
  gravity << 0.0f, 0.0f, -1.0f;
  auto project = [&gravity](const std::array<double, 4>& quat) {
    Eigen::Matrix<float, Eigen::Dynamic, 4> q(1, 4);
    q << static_cast<float>(quat[0]), static_cast<float>(quat[1]), static_cast<float>(quat[2]),
        static_cast<float>(quat[3]);
    const auto projected = quat_rotate_inverse<float>(q, gravity);
    return std::array<float, 3>{projected(0, 0), projected(0, 1), projected(0, 2)};
  };
  update.projected_gravity_from_trick = project(update.quat_from_trick);
  update.projected_gravity_from_euler = project(update.quat_from_euler);
  return update;
}

// An unregistered path uses a zero record. Its reordered quaternion is all zeros, so that
// projection gives -(0, 0, -1) = (0, 0, 1), and roll 0 becomes 180.
ImuDataUpdate imu_data_update(const LoopbackImuDriver& driver, std::string_view usb_imu) {
  const ImuRecord values = driver.record(usb_imu).value_or(ImuRecord{});
  return imu_data_update(values.quat, values.angle_degree, values.angular_velocity);
}

// The same start-up as the HiPNUC self-test. Here the 10 ms polling stops once an exit request is
// seen, and then every reader is stopped.
int loopback_self_test(LoopbackImuDriver& driver, double frequency, bool check_frequency) {
  const std::vector<std::string> ports = usb_serial_ports();
  logger().print_info(
      fmt::format("当前电脑所连接的 {} 串口设备共 {} 个: {}", "USB", ports.size(), usb_serial_ports_text(ports)));
  const std::string usb_imu = "/dev/ttyUSB0";
  if (driver.init(usb_imu) != FunctionResult::SUCCESS) process_exit(enum_value(FunctionResult::FAIL));
  if (driver.comm({.usb_imu = usb_imu, .frequency = frequency, .check_frequency = check_frequency}) !=
      FunctionResult::SUCCESS) {
    process_exit(enum_value(FunctionResult::FAIL));
  }
  CallbackSystemExit& exit_request = CallbackSystemExit::instance();
  // An exit request during the first second skips polling altogether.
  if (!exit_request.wait_for(std::chrono::seconds(1))) {
    FixedIntervalScheduler scheduler(std::chrono::milliseconds(10));
    scheduler.run(std::stop_token{}, [&] {
      if (exit_request.requested()) return false;
      imu_data_update(driver, usb_imu);
      return true;
    });
  }
  // The reader's child and receive thread end here, not whenever the driver happens to go.
  driver.stop_all();
  return 0;
}

}  // namespace tarvic_core::imu_reader
