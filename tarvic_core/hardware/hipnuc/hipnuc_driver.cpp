#include "tarvic_core/hardware/hipnuc/hipnuc_driver.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <thread>

#include <fmt/format.h>

#include "tarvic_core/callback/zq_callback.hpp"
#include "tarvic_core/hardware/hipnuc/hipnuc_logger.hpp"
#include "tarvic_core/hardware/hipnuc/hipnuc_reader.hpp"
#include "tarvic_core/hardware/imu_reader/imu_reader_ports.hpp"
#include "tarvic_core/hardware/imu_reader/imu_reader_receiver.hpp"
#include "tarvic_core/predefine/zq_enum.hpp"
#include "tarvic_core/process/zq_process_child.hpp"
#include "tarvic_core/tools/zq_tools_exit.hpp"
#include "tarvic_core/tools/zq_tools_scheduler.hpp"
#include "tarvic_core/tools/zq_tools_serial.hpp"

namespace tarvic_core::hipnuc {

namespace {

constexpr const char* kLogName = "USB IMU Hipnuc ";
constexpr int kSerialBaud = 921600;
constexpr std::chrono::milliseconds kSerialTimeout{1000};
constexpr std::chrono::milliseconds kChildStopGrace{1000};

// A frequency as the caller wrote it: 3, 100.0 stays "100" when whole (callers pass ints).
std::string frequency_text(double frequency) {
  if (std::isfinite(frequency) && frequency == std::floor(frequency) && std::fabs(frequency) < 1e15) {
    return fmt::format("{}", static_cast<long long>(frequency));
  }
  return py_repr(frequency);
}

std::string record_text(const imu_reader::ImuRecord& values, std::optional<FlagState> kill_flag) {
  std::string text = imu_reader::imu_datagram_text(values);
  if (kill_flag) {
    text.pop_back();
    text += fmt::format(", 'kill_flag': {}}}", enum_value(*kill_flag));
  }
  return text;
}

}  // namespace

HipnucDriver::HipnucDriver(HipnucDriverForm form) : form_(std::move(form)) {}

HipnucDriver::~HipnucDriver() { stop_all(); }

FunctionResult HipnucDriver::init(std::string_view usb_imu) {
  // The port goes with the device from its first registration on.
  imu_reader::LoopbackPorts::instance().port_for(form_.name, std::string(usb_imu));
  std::lock_guard lock(table_mutex_);
  table_.insert_or_assign(std::string(usb_imu), Device{});
  return FunctionResult::SUCCESS;
}

FunctionResult HipnucDriver::authorize(std::string_view usb_imu) { return hipnuc_authorize(usb_imu); }

FunctionResult hipnuc_authorize(std::string_view usb_imu) {
  std::vector<std::string> usb_ports;
  for (const auto& port : serial_list_ports()) {
    if (port.device.find("USB") != std::string::npos) usb_ports.push_back(port.device);
  }
  if (std::find(usb_ports.begin(), usb_ports.end(), usb_imu) == usb_ports.end()) {
    hipnuc_logger().print_error(fmt::format("USB not found: {}", usb_imu));
    hipnuc_logger().print_error("Please check the connection of the USB device!");
    return FunctionResult::FAIL;
  }
  if (const auto denied = serial_access_denied(std::string(usb_imu))) {
    hipnuc_logger().print_error(fmt::format("USB authority setup failed: {}", *denied));
    return FunctionResult::FAIL;
  }
  return FunctionResult::SUCCESS;
}

std::string HipnucDriver::table_text() const {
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

FunctionResult HipnucDriver::comm(const HipnucCommArgs& args) {
  const std::string usb_imu(args.usb_imu);
  if (std::find(form_.frequencies.begin(), form_.frequencies.end(), args.frequency) == form_.frequencies.end()) {
    hipnuc_logger().print_error(
        fmt::format("{}{} frequency error: {}", kLogName, usb_imu, frequency_text(args.frequency)));
    return FunctionResult::FAIL;
  }
  {
    std::lock_guard lock(table_mutex_);
    if (!table_.contains(usb_imu)) {
      hipnuc_logger().print_error(fmt::format("{}{} is not registered: init it before comm", kLogName, usb_imu));
      return FunctionResult::FAIL;
    }
  }
  auto& ports = imu_reader::LoopbackPorts::instance();
  const std::uint16_t port = ports.port_for(form_.name, usb_imu);
  const std::string host = ports.host();
  const double period = 1.0 / args.frequency;

  if (!args.enable) {
    // Stopped first, so no datagram in flight replaces the record and its mark afterwards.
    stop_reader(usb_imu);
    std::lock_guard lock(table_mutex_);
    if (auto it = table_.find(usb_imu); it != table_.end()) it->second.kill_flag = FlagState::SET;
    return FunctionResult::SUCCESS;
  }

  if (authorize(usb_imu) == FunctionResult::FAIL) process_exit(enum_value(FunctionResult::FAIL));
  // A second start replaces the running reader (a new frequency, say) instead of a second one.
  stop_reader(usb_imu);
  {
    std::lock_guard lock(table_mutex_);
    if (auto it = table_.find(usb_imu); it != table_.end()) it->second.kill_flag = FlagState::CLEAR;
  }

  const net::Endpoint address{host, port};
  hipnuc_logger().print_info("子线程 usb_imu = " + usb_imu);
  hipnuc_logger().print_info("子线程 od = " + table_text());
  hipnuc_logger().print_info("子线程 接收 socket_address = " + py_address(host, port));
  auto fail_socket = [&](const char* what) {
    hipnuc_logger().print_error(fmt::format("{}{}{}{}: {}", kLogName, usb_imu, form_.create_error, what,
                                            std::strerror(errno)));
    return FunctionResult::FAIL;
  };
  net::UdpSocket receive = net::UdpSocket::open();
  if (!receive.valid()) return fail_socket("socket");
  if (!receive.bind_exclusive(address)) return fail_socket(fmt::format("bind {}", py_address(host, port)).c_str());
  if (!receive.set_receive_buffer(form_.receive_buffer)) return fail_socket("SO_RCVBUF");
  // The child's send address is bound here, so the receive thread knows its one sender.
  net::UdpSocket send = net::UdpSocket::open();
  if (!send.valid() || !send.bind_exclusive({host, 0})) return fail_socket("send socket");
  const auto sender = send.local_endpoint();
  if (!sender) return fail_socket("send socket address");

  imu_reader::ReceiverOptions options;
  options.device = usb_imu;
  options.log_name = kLogName;
  options.check_frequency = args.check_frequency || form_.always_count;
  options.sender = *sender;
  options.store = [this, usb_imu](const imu_reader::ImuRecord& record) {
    std::lock_guard lock(table_mutex_);
    // A datagram replaces the record whole, its kill flag included.
    table_.insert_or_assign(usb_imu, Device{record, std::nullopt});
  };
  auto thread = std::make_unique<imu_reader::ReceiveThread>(std::move(receive), std::move(options));
  std::this_thread::sleep_for(start_pause_);

  ProcessChildLaunch launch;
  launch.role = "imu-reader:" + form_.name;
  launch.role_arguments = {usb_imu, std::to_string(port), py_repr(period), host, std::to_string(send.fd())};
  launch.inherited_fds = {send.fd()};
  const auto child = process_child_launch(launch);
  send = net::UdpSocket();
  if (!child) {
    thread->stop();
    return FunctionResult::FAIL;
  }
  thread->watch_child(*child);
  {
    std::lock_guard lock(readers_mutex_);
    readers_[usb_imu] = Reader{std::move(thread), *child};
  }
  std::this_thread::sleep_for(start_pause_);
  return FunctionResult::SUCCESS;
}

void HipnucDriver::stop_reader(const std::string& usb_imu) {
  Reader reader;
  {
    std::lock_guard lock(readers_mutex_);
    auto it = readers_.find(usb_imu);
    if (it == readers_.end()) return;
    reader = std::move(it->second);
    readers_.erase(it);
  }
  if (reader.child > 0) process_child_stop(reader.child, kChildStopGrace);
  if (reader.thread) reader.thread->stop();
}

void HipnucDriver::stop_all() {
  std::vector<std::string> paths;
  {
    std::lock_guard lock(readers_mutex_);
    for (const auto& [path, reader] : readers_) paths.push_back(path);
  }
  for (const auto& path : paths) stop_reader(path);
}

FunctionResult HipnucDriver::upload(std::string_view) { return FunctionResult::SUCCESS; }

std::array<double, 4> HipnucDriver::get_quat(std::string_view usb_imu) const {
  std::lock_guard lock(table_mutex_);
  const auto it = table_.find(usb_imu);
  return it == table_.end() ? std::array<double, 4>{} : it->second.values.quat;
}

std::array<double, 3> HipnucDriver::get_angle(std::string_view usb_imu) const {
  std::lock_guard lock(table_mutex_);
  const auto it = table_.find(usb_imu);
  return it == table_.end() ? std::array<double, 3>{} : it->second.values.angle_degree;
}

std::array<double, 3> HipnucDriver::get_angular_velocity(std::string_view usb_imu) const {
  std::lock_guard lock(table_mutex_);
  const auto it = table_.find(usb_imu);
  return it == table_.end() ? std::array<double, 3>{} : it->second.values.angular_velocity;
}

std::array<double, 3> HipnucDriver::get_acceleration(std::string_view usb_imu) const {
  std::lock_guard lock(table_mutex_);
  const auto it = table_.find(usb_imu);
  return it == table_.end() ? std::array<double, 3>{} : it->second.values.acceleration;
}

std::size_t HipnucDriver::size() const {
  std::lock_guard lock(table_mutex_);
  return table_.size();
}

std::optional<FlagState> HipnucDriver::kill_flag(std::string_view usb_imu) const {
  std::lock_guard lock(table_mutex_);
  const auto it = table_.find(usb_imu);
  return it == table_.end() ? std::nullopt : it->second.kill_flag;
}

std::optional<imu_reader::ImuRecord> HipnucDriver::record(std::string_view usb_imu) const {
  std::lock_guard lock(table_mutex_);
  const auto it = table_.find(usb_imu);
  if (it == table_.end()) return std::nullopt;
  return it->second.values;
}

bool HipnucDriver::reader_running(std::string_view usb_imu) const {
  std::lock_guard lock(readers_mutex_);
  const auto it = readers_.find(usb_imu);
  return it != readers_.end() && it->second.thread && it->second.thread->running();
}

std::optional<pid_t> HipnucDriver::reader_child(std::string_view usb_imu) const {
  std::lock_guard lock(readers_mutex_);
  const auto it = readers_.find(usb_imu);
  if (it == readers_.end()) return std::nullopt;
  return it->second.child;
}

std::uint16_t HipnucDriver::port(std::string_view usb_imu) const {
  return imu_reader::LoopbackPorts::instance().port_of(form_.name, std::string(usb_imu));
}

void HipnucDriver::set_start_pause(std::chrono::milliseconds pause) { start_pause_ = pause; }

// ---- the reader child ------------------------------------------------------------------

namespace {

FunctionResult process_usb_imu_hipnuc_send(const HipnucDriverForm& form, const std::string& usb_imu,
                                           std::uint16_t socket_port, double data_upload_period,
                                           const std::string& host, net::UdpSocket socket) {
  Logger& logger = hipnuc_logger();
  const net::Endpoint address{host, socket_port};
  logger.print_info("子进程 usb_imu = " + usb_imu);
  logger.print_info("子进程 od = {" + py_repr(usb_imu) + ": {}}");
  logger.print_info("子进程 发送 socket_address = " + py_address(host, socket_port));

  auto opened = SerialPort::open(usb_imu, {.baud_rate = kSerialBaud, .read_timeout = kSerialTimeout});
  if (!opened.ok()) {
    logger.print_error(fmt::format("{}{} init error: {}", kLogName, usb_imu, opened.error));
    return FunctionResult::FAIL;
  }
  SerialPort serial = std::move(*opened.value);
  logger.print_info(fmt::format("{}{} is already opened.", kLogName, usb_imu));
  const std::string period_text = py_repr(data_upload_period);
  if (const auto written = serial.write("LOG IMU91 ONTIME " + period_text + "\r\n"); !written.ok()) {
    logger.print_error(fmt::format("{}{} init error: {}", kLogName, usb_imu, written.error));
    return FunctionResult::FAIL;
  }
  HipnucStreamReader reader(usb_imu, {.round_decimals = form.round_decimals,
                                      .error_frame_to_stdout = form.error_frame_to_stdout});
  logger.print_info("子进程 upload_period = " + period_text);

  CallbackSystemExit& exit_request = CallbackSystemExit::instance();
  // Sleeps to each tick on the steady clock: a reader costs no core while it waits.
  FixedIntervalScheduler scheduler(std::chrono::duration_cast<FixedIntervalScheduler::Clock::duration>(
      std::chrono::duration<double>(data_upload_period)));
  scheduler.run(std::stop_token{}, [&]() -> bool {
    if (exit_request.requested() || process_child_parent_gone()) return false;
    const auto waiting = serial.in_waiting();
    if (!waiting.ok()) {
      // A port that cannot count its bytes has lost its device: nothing more will come.
      logger.print_error(fmt::format("{}{} inWaiting error: {}", kLogName, usb_imu, waiting.error));
      return false;
    }
    if (*waiting.value > 0) {
      const auto bytes = serial.read(*waiting.value);
      if (!bytes.ok()) {
        logger.print_error(fmt::format("{}{} read error: {}", kLogName, usb_imu, bytes.error));
        return false;
      }
      reader.feed(*bytes.value);
    }
    do {
      auto reading = reader.next_reading();
      if (!reading) break;
      if (!socket.send_to(imu_reader::imu_datagram_text(*reading), address)) {
        logger.print_error(fmt::format("{}{}socket sendto error: {}", kLogName, usb_imu, std::strerror(errno)));
        if (form.end_on_send_error) return false;
        break;
      }
    } while (!form.one_record_per_pass);
    return true;
  });

  if (serial.is_open()) {
    serial.close();
  } else {
    logger.print_info(fmt::format("{}{} is already closed.", kLogName, usb_imu));
  }
  return FunctionResult::SUCCESS;
}

}  // namespace

int hipnuc_reader_child_main(const HipnucDriverForm& form, const std::vector<std::string>& arguments) {
  process_child_install_signals();
  if (arguments.size() != 5) {
    hipnuc_logger().print_error(fmt::format("{} reader started with {} arguments, not 5", form.name, arguments.size()));
    return 2;
  }
  int port = 0;
  int fd = -1;
  double period = 0;
  std::from_chars(arguments[1].data(), arguments[1].data() + arguments[1].size(), port);
  std::from_chars(arguments[2].data(), arguments[2].data() + arguments[2].size(), period);
  std::from_chars(arguments[4].data(), arguments[4].data() + arguments[4].size(), fd);
  if (port <= 0 || port > 65535 || !(period > 0) || fd < 0) {
    hipnuc_logger().print_error(form.name + " reader started with bad arguments");
    return 2;
  }
  const FunctionResult result = process_usb_imu_hipnuc_send(form, arguments[0], static_cast<std::uint16_t>(port),
                                                            period, arguments[3],
                                                            net::UdpSocket::adopt(net::FileDescriptor(fd)));
  hipnuc_logger().flush();
  return result == FunctionResult::SUCCESS ? 0 : 1;
}

}  // namespace tarvic_core::hipnuc
