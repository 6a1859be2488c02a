#pragma once
// Fakes of the robot tests: devices that write each call into one shared call log
// ("a1.comm(enable)", "imu0.upload") and answer their self-check from a script, a robot
// fixture that resets the blackboard, and a scoped configuration.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/captured_log.hpp"
#include "tarvic_core/comm/zq_comm_corvel_interface.hpp"
#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/hardware/zq_hardware_interface.hpp"
#include "tarvic_core/robot/zq_robot_base.hpp"

namespace tarvic_core::robot_test {

using CallLog = std::vector<std::string>;

// The captured log as "SEVERITY | message" lines.
class LogCapture : public CapturedLog {
 public:
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const auto& entry : entries()) out.push_back(entry.severity + " | " + entry.message);
    return out;
  }
};

// The answers of a fake's check, in order; SUCCESS once the script runs out.
struct CheckScript {
  std::deque<FunctionResult> answers;
  FunctionResult next() {
    if (answers.empty()) return FunctionResult::SUCCESS;
    const FunctionResult answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

inline std::string options_text(const LifecycleOptions& options) {
  if (!options.enable) return "";
  return *options.enable ? "(enable)" : "(disable)";
}

// A sensor that records its lifecycle calls and answers its self-check from a script.
template <class Base>
class ScriptedSensor : public Base {
 public:
  ScriptedSensor(std::string id, CallLog* log) : Base(std::move(id)), log_(log) {}
  FunctionResult init() override { return record("init"); }
  FunctionResult comm() override { return record("comm"); }
  FunctionResult check() override {
    record("check");
    return script.next();
  }
  FunctionResult upload() override { return record("upload"); }

  CheckScript script;

 protected:
  FunctionResult record(std::string_view call) {
    log_->push_back(this->id + "." + std::string(call));
    return FunctionResult::SUCCESS;
  }

 private:
  CallLog* log_;
};

// A sensor of any list (IO, smart encoder, USB ASU, CAN).
class FakeSensor : public ScriptedSensor<RobotSensorCAN> {
 public:
  using ScriptedSensor::ScriptedSensor;
  FunctionResult subscribe() override { return record("subscribe"); }
};

class FakeImu : public ScriptedSensor<SensorUSBIMU> {
 public:
  using ScriptedSensor::ScriptedSensor;
};

class FakeActuator : public ActuatorMotor {
 public:
  FakeActuator(std::string id, CallLog* log) : ActuatorMotor(std::move(id)), log_(log) {}
  FunctionResult init(const LifecycleOptions& o) override { return record("init", o); }
  FunctionResult comm(const LifecycleOptions& o) override { return record("comm", o); }
  FunctionResult check(const LifecycleOptions& o) override {
    record("check", o);
    return script.next();
  }
  FunctionResult subscribe(const LifecycleOptions& o) override { return record("subscribe", o); }
  FunctionResult upload(const LifecycleOptions& o) override {
    record("upload", o);
    return answer;
  }
  FunctionResult download(const LifecycleOptions& o) override {
    record("download", o);
    return answer;
  }
  FunctionResult set_servo_on() override { return record("set_servo_on", {}); }
  FunctionResult set_servo_off() override { return record("set_servo_off", {}); }
  FunctionResult set_clear_fault() override { return record("set_clear_fault", {}); }
  FunctionResult update_receive_data() override { return record("update_receive_data", {}); }
  FunctionResult update_send_data() override { return record("update_send_data", {}); }

  CheckScript script;
  // What upload, download and the broadcasts' operations answer.
  FunctionResult answer = FunctionResult::SUCCESS;

 private:
  FunctionResult record(std::string_view call, const LifecycleOptions& options) {
    log_->push_back(id + "." + std::string(call) + options_text(options));
    return answer;
  }
  CallLog* log_;
};

class FakeIOBoard : public ActuatorZQIOBoardTypeA {
 public:
  FakeIOBoard(std::string id, CallLog* log) : ActuatorZQIOBoardTypeA(std::move(id)), log_(log) {}
  FunctionResult init(const LifecycleOptions& o) override { return record("init", o); }
  FunctionResult comm(const LifecycleOptions& o) override { return record("comm", o); }
  FunctionResult check(const LifecycleOptions& o) override {
    record("check", o);
    return script.next();
  }
  FunctionResult upload(const LifecycleOptions& o) override { return record("upload", o); }
  FunctionResult download(const LifecycleOptions& o) override { return record("download", o); }

  CheckScript script;

 private:
  FunctionResult record(std::string_view call, const LifecycleOptions& options) {
    log_->push_back(id + "." + std::string(call) + options_text(options));
    return FunctionResult::SUCCESS;
  }
  CallLog* log_;
};

class FakeEndEffector : public EndEffectorBase {
 public:
  FakeEndEffector(std::string name, CallLog* log) : name_(std::move(name)), log_(log) {}
  FunctionResult update() override {
    log_->push_back(name_ + ".update");
    return FunctionResult::SUCCESS;
  }

 private:
  std::string name_;
  CallLog* log_;
};

// Installs a configuration document while it lives; the empty one afterwards.
class ScopedConfig {
 public:
  explicit ScopedConfig(const Json& document) { gl_config_replace(TarvicConfig::from_document(document)); }
  ~ScopedConfig() { gl_config_replace(TarvicConfig::from_document(Json::object())); }
  ScopedConfig(const ScopedConfig&) = delete;
  ScopedConfig& operator=(const ScopedConfig&) = delete;
};

// Each test starts from a fresh blackboard (the process-wide one, whose dictionary fields
// are set back to their creation values) and a platform chosen under the device-free
// configuration.
class RobotFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    HardwareInterface::instance();
    CorvelInterface fresh;
    CorvelInterface::instance().from_dict(fresh.to_dict());
  }

  template <class Device>
  std::shared_ptr<Device> make(std::string id) {
    return std::make_shared<Device>(std::move(id), &calls);
  }

  static CorvelRobot& board_robot() { return CorvelInterface::instance().corvel_robot; }
  static CorvelTask& board_task() { return CorvelInterface::instance().corvel_task; }
  static CorvelAPP& board_app() { return CorvelInterface::instance().corvel_app; }

  CallLog calls;
};

}  // namespace tarvic_core::robot_test
