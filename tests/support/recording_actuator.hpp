#pragma once
// Small recording actuators for tests of the device model and of its callers: each
// records the operations it was asked for, in order, and answers as the test sets it.
//
//   auto motor = std::make_shared<RecordingMotor>("10.0.0.5");
//   motor->download_control_pid_result = FunctionResult::FAIL;
//   ... code under test ...
//   EXPECT_EQ(motor->calls, (std::vector<std::string>{"upload"}));
#include <string>
#include <vector>

#include "tarvic_core/actuator/zq_actuator_base.hpp"
#include "tarvic_core/actuator/zq_actuator_motor.hpp"
#include "tarvic_core/actuator/zq_actuator_motor_group.hpp"

namespace tarvic_core {

// A plain actuator: the six lifecycle steps record their name and the options they got.
class RecordingActuator : public ActuatorBase {
 public:
  using ActuatorBase::ActuatorBase;

  FunctionResult init(const LifecycleOptions& options) override { return record("init", options); }
  FunctionResult comm(const LifecycleOptions& options) override { return record("comm", options); }
  FunctionResult check(const LifecycleOptions& options) override { return record("check", options); }
  FunctionResult subscribe(const LifecycleOptions& options) override { return record("subscribe", options); }
  FunctionResult upload(const LifecycleOptions& options) override { return record("upload", options); }
  FunctionResult download(const LifecycleOptions& options) override { return record("download", options); }

  std::vector<std::string> calls;
  std::vector<LifecycleOptions> options;
  FunctionResult result = FunctionResult::SUCCESS;

 private:
  FunctionResult record(const char* operation, const LifecycleOptions& given) {
    calls.emplace_back(operation);
    options.push_back(given);
    return result;
  }
};

// A motor that records its device-facing steps (the base behaviour still runs) and answers
// upload and download_control_pid with the results the test sets.
class RecordingMotor : public ActuatorMotor {
 public:
  using ActuatorMotor::ActuatorMotor;

  FunctionResult upload(const LifecycleOptions&) override {
    calls.emplace_back("upload");
    return upload_result;
  }
  FunctionResult download(const LifecycleOptions& options) override {
    calls.emplace_back("download");
    return ActuatorMotor::download(options);
  }
  FunctionResult target_to_command() override {
    calls.emplace_back("target_to_command");
    ActuatorMotor::target_to_command();
    return step_result;
  }
  FunctionResult command_to_output() override {
    calls.emplace_back("command_to_output");
    ActuatorMotor::command_to_output();
    return step_result;
  }
  FunctionResult download_request() override {
    calls.emplace_back("download_request");
    return step_result;
  }
  FunctionResult download_control_pid(const ActuatorDownloadControlPidArgs& args) override {
    calls.emplace_back("download_control_pid");
    control_pid_downloads.push_back(args);
    ActuatorMotor::download_control_pid(args);
    return download_control_pid_result;
  }
  FunctionResult set_target_control_pid(const ActuatorControlPidArgs& gains) override {
    calls.emplace_back("set_target_control_pid");
    target_control_pids.push_back(gains);
    return ActuatorMotor::set_target_control_pid(gains);
  }

  std::vector<std::string> calls;
  std::vector<ActuatorDownloadControlPidArgs> control_pid_downloads;
  std::vector<ActuatorControlPidArgs> target_control_pids;
  FunctionResult upload_result = FunctionResult::SUCCESS;
  FunctionResult step_result = FunctionResult::SUCCESS;
  FunctionResult download_control_pid_result = FunctionResult::SUCCESS;
};

// A batched motor group that records its steps and answers each with `result`.
class RecordingActuatorGroup : public ActuatorMotorGroup {
 public:
  using ActuatorMotorGroup::ActuatorMotorGroup;

  FunctionResult init(const LifecycleOptions&) override { return record("init"); }
  FunctionResult comm(const LifecycleOptions&) override { return record("comm"); }
  FunctionResult check(const LifecycleOptions&) override { return record("check"); }
  FunctionResult subscribe(const LifecycleOptions&) override { return record("subscribe"); }
  FunctionResult upload(const LifecycleOptions&) override { return record("upload"); }
  FunctionResult download(const LifecycleOptions&) override { return record("download"); }

  std::vector<std::string> calls;
  FunctionResult result = FunctionResult::SUCCESS;

 private:
  FunctionResult record(const char* operation) {
    calls.emplace_back(operation);
    return result;
  }
};

}  // namespace tarvic_core
