/*
 * Self-test of a HiPNUC driver: it lists the USB serial ports, registers and starts /dev/ttyUSB0,
 * and then every 10 ms derives the compatible orientation readings from the driver's quaternion,
 * angle and angular-velocity getters. init must come before comm. If either call fails, the
 * process ends with the FAIL code.
 */
#include "tarvic_core/hardware/hipnuc/hipnuc_driver.hpp"

#include <thread>

#include <fmt/format.h>

#include "tarvic_core/hardware/hipnuc/hipnuc_logger.hpp"
#include "tarvic_core/hardware/imu_reader/imu_orientation.hpp"
#include "tarvic_core/predefine/zq_enum.hpp"
#include "tarvic_core/tools/zq_tools_exit.hpp"
#include "tarvic_core/tools/zq_tools_scheduler.hpp"
#include "tarvic_core/tools/zq_tools_serial.hpp"

namespace tarvic_core::hipnuc {

// Turns the raw readings into the compatible frame in three steps. Roll moves to the opposite half
// turn, pitch is negated and yaw is kept. The angular velocity swaps X and Y and negates Z. Two
// quaternions are then built, one from the new angles and one by reordering the raw quaternion,
// and each is used to project gravity.
HipnucDataUpdate hipnuc_data_update(const std::array<double, 4>& raw_quat, const std::array<double, 3>& raw_euler,
                                    const std::array<double, 3>& raw_angular_velocity) {
  HipnucDataUpdate update;
  // Roll example: 170 gives -10 and -30 gives 150. Exactly 0 takes the else branch and gives 180.
  update.compatible_euler_angle = {raw_euler[0] > 0 ? raw_euler[0] - 180 : raw_euler[0] + 180, -raw_euler[1],
                                   raw_euler[2]};
  update.compatible_angular_velocity = {raw_angular_velocity[1], raw_angular_velocity[0], -raw_angular_velocity[2]};
  const Eigen::Vector4d from_euler = imu_reader::euler_angle_ypr_to_quat(
      {update.compatible_euler_angle[0], update.compatible_euler_angle[1], update.compatible_euler_angle[2]});
  update.quat_from_euler = {from_euler[0], from_euler[1], from_euler[2], from_euler[3]};
  // Raw [X, Y, Z, W] becomes [-W, -Z, -X, Y].
  update.quat_from_trick = {-raw_quat[3], -raw_quat[2], -raw_quat[0], raw_quat[1]};
  // quat_rotate_inverse works on batches, so gravity (0, 0, -1) is a one-row batch in float.
  Eigen::Matrix<float, Eigen::Dynamic, 3> gravity(1, 3);
  gravity << 0.0f, 0.0f, -1.0f;
  auto project = [&gravity](const std::array<double, 4>& quat) {
    Eigen::Matrix<float, Eigen::Dynamic, 4> q(1, 4);
    q << static_cast<float>(quat[0]), static_cast<float>(quat[1]), static_cast<float>(quat[2]),
        static_cast<float>(quat[3]);
    const auto projected = imu_reader::quat_rotate_inverse<float>(q, gravity);
    return std::array<float, 3>{projected(0, 0), projected(0, 1), projected(0, 2)};
  };
  // For the identity quaternion [0, 0, 0, 1] the scales are a = 1, b = 2 and c = 0, so the
  // projection stays (0, 0, -1).
  update.projected_gravity_from_trick = project(update.quat_from_trick);
  update.projected_gravity_from_euler = project(update.quat_from_euler);
  return update;
}

int hipnuc_self_test(HipnucDriver& driver, double frequency, bool check_frequency) {
  std::vector<std::string> ports;
  for (const auto& port : serial_list_ports()) {
    if (port.device.find("USB") != std::string::npos) ports.push_back(port.device);
  }
  std::string listed = "[";
  // Python-style list text, e.g. ['/dev/ttyUSB0', '/dev/ttyUSB1'], or [] when nothing matches.
  for (std::size_t i = 0; i < ports.size(); ++i) listed += (i ? ", " : "") + py_repr(ports[i]);
  listed += "]";
  hipnuc_logger().print_info(fmt::format("当前电脑所连接的 {} 串口设备共 {} 个: {}", "USB", ports.size(), listed));
  const std::string usb_imu = "/dev/ttyUSB0";
  if (driver.init(usb_imu) != FunctionResult::SUCCESS) process_exit(enum_value(FunctionResult::FAIL));
  if (driver.comm({.usb_imu = usb_imu, .frequency = frequency, .check_frequency = check_frequency}) !=
      FunctionResult::SUCCESS) {
    process_exit(enum_value(FunctionResult::FAIL));
  }
  // One second between starting the reader and the first poll.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  FixedIntervalScheduler scheduler(std::chrono::milliseconds(10));
  scheduler.run(std::stop_token{}, [&] {
    hipnuc_data_update(driver.get_quat(usb_imu), driver.get_angle(usb_imu), driver.get_angular_velocity(usb_imu));
    return true;
  });
  return 0;
}

}  // namespace tarvic_core::hipnuc
