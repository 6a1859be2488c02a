// The simulator binding: the recorder's save of a full window beside a plain snprintf
// writer of the same values, and the per-step operations of a 12-joint robot on the
// controller stand-in (median of repetitions).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "tarvic_core/webots/webots.hpp"
#include "webots/webots_scripted_input.hpp"

namespace {

using namespace tarvic_core;
namespace wc = tarvic_core::webots_controller;

// Motors j0…j11 and sensors p0…p11 are created from this count.
constexpr int kJoints = 12;

// A scratch working directory for the CSV files, removed at exit.
class ScratchDirectory {
 public:
  // mkdtemp fills in the XXXXXX of the local array. The working directory then moves there so that
  // the relative CSV names in the writers land inside it.
  ScratchDirectory() {
    char pattern[] = "/tmp/zq_webots_bench_XXXXXX";
    path_ = mkdtemp(pattern);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  // The old directory is restored before the removal, so the program never sits in a directory
  // being deleted.
  ~ScratchDirectory() {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(path_);
  }

 private:
  std::filesystem::path path_, previous_;
};

struct BenchRobot {
  std::shared_ptr<wc::World> world = std::make_shared<wc::World>();
  std::shared_ptr<testing_support::ScriptedInputBackend> backend =
      std::make_shared<testing_support::ScriptedInputBackend>();
  std::unique_ptr<WebotsRobot> robot;

  BenchRobot() {
    std::cout.setstate(std::ios::failbit);  // start-up and device lists
    // The world is made current before any node is added or the robot is built; the destructor
    // clears it again.
    wc::World::make_current(world);
    world->add_node("Robot").set_velocity({0.1, 0.2, 0.3, 0.01, 0.02, 0.03});
    world->add_inertial_unit("imu");
    world->add_gyro("gyro");
    backend->add_joystick();
    robot = std::make_unique<WebotsRobot>(1, backend);
    for (int i = 0; i < kJoints; ++i) {
      // Feedback and readings grow with the index, so joint 5 reads torque 0.5 and position 0.05.
      world->add_motor("j" + std::to_string(i)).set_torque_feedback(0.1 * i);
      world->add_position_sensor("p" + std::to_string(i)).set_value(0.01 * i);
      robot->joints_name.push_back("j" + std::to_string(i));
      robot->joint_position_sensors_name.push_back("p" + std::to_string(i));
    }
    // The counts are set to match the twelve names pushed above.
    robot->num_of_joints = robot->num_of_joint_position_sensors = kJoints;
    robot->imus_name = {"imu"};
    robot->gyros_name = {"gyro"};
    // prepare, enable and before_control_loop run in this order, after the names and counts and
    // before the task and control fields are set.
    robot->prepare();
    robot->enable();
    robot->before_control_loop();
    robot->tasks.push_back(static_cast<WebotsRobotTask>(1));
    robot->task_assigned = 1;
    auto model = std::make_shared<WebotsRobotAlgorithmModel>();
    // Every joint is flagged for PD torque control and none for position control.
    model->flag_joint_pd_torque_control.assign(kJoints, 1);
    model->flag_joint_position_control.assign(kJoints, 0);
    robot->task_algorithm_model = model;
    // Gains kp 40 and kd 1, with outputs limited to ±20.
    robot->joint_pd_control_kp = Eigen::VectorXd::Constant(kJoints, 40);
    robot->joint_pd_control_kd = Eigen::VectorXd::Constant(kJoints, 1);
    robot->joint_pd_control_max = Eigen::VectorXd::Constant(kJoints, 20);
    robot->joint_pd_control_min = Eigen::VectorXd::Constant(kJoints, -20);
    // Twelve targets evenly spaced from −0.5 to 0.5, a step of 1/11, about 0.0909.
    robot->joint_pd_control_target = Eigen::VectorXd::LinSpaced(kJoints, -0.5, 0.5);
    robot->joint_pd_control_target_to_sim = robot->joint_pd_control_target;
    // One state update and one output run before any timing, so every benchmark starts from a
    // filled state.
    robot->control_loop_update_robot_state();
    robot->control_loop_output();
    std::cout.clear();
  }
  ~BenchRobot() { wc::World::make_current(nullptr); }
};

// The floor: every value of every buffer through snprintf("%.18e") into one buffer, one
// fwrite per file.
void write_with_snprintf(const WebotsRobot& robot) {
  // Fourteen buffers, each paired with the file name it is written to.
  const std::vector<std::pair<const std::vector<Eigen::VectorXd>*, const char*>> files{
      {&robot.record_joint_position_buffer, "record_dof_pos.csv"},
      {&robot.record_joint_velocity_buffer, "record_dof_vel.csv"},
      {&robot.record_joint_torque_buffer, "record_dof_tor.csv"},
      {&robot.record_base_x_vel_buffer, "record_base_x_vel.csv"},
      {&robot.record_base_y_vel_buffer, "record_base_y_vel.csv"},
      {&robot.record_base_z_vel_buffer, "record_base_z_vel.csv"},
      {&robot.record_base_roll_vel_buffer, "record_base_roll_vel.csv"},
      {&robot.record_base_pitch_vel_buffer, "record_base_pitch_vel.csv"},
      {&robot.record_base_yaw_vel_buffer, "record_base_yaw_vel.csv"},
      {&robot.record_base_z_buffer, "record_base_z.csv"},
      {&robot.record_base_quat_x_buffer, "record_base_quat_x.csv"},
      {&robot.record_base_quat_y_buffer, "record_base_quat_y.csv"},
      {&robot.record_base_quat_z_buffer, "record_base_quat_z.csv"},
      {&robot.record_base_quat_w_buffer, "record_base_quat_w.csv"},
  };
  std::string text;
  for (const auto& [rows, name] : files) {
    // One string is reused for every file and emptied before each one.
    text.clear();
    char value[64];
    for (const auto& row : *rows) {
      for (Eigen::Index i = 0; i < row.size(); ++i) {
        if (i > 0) text += ',';
        // snprintf returns the length it wrote. For example, 0.5 gives "5.000000000000000000e-01",
        // 24 characters, which fits the 64-byte buffer.
        text.append(value, static_cast<std::size_t>(std::snprintf(value, sizeof value, "%.18e", row[i])));
      }
      text += '\n';
    }
    std::FILE* file = std::fopen(name, "wb");
    // An open that fails ends the whole write and skips the files after it.
    if (file == nullptr) return;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
}

void BM_WebotsRecordSave(benchmark::State& state) {
  ScratchDirectory scratch;
  BenchRobot bench;
  auto& robot = *bench.robot;
  // The window is 5000 rows. The loop below stops only once control_loop_record moves flag_record
  // off SET, and it fills the buffers before any save is timed.
  robot.record_length = 5000;
  robot.flag_record = FlagState::SET;
  std::cout.setstate(std::ios::failbit);
  while (robot.flag_record == FlagState::SET) robot.control_loop_record();
  std::cout.clear();

  using clock = std::chrono::steady_clock;
  double save_seconds = 0, floor_seconds = 0;
  for (auto _ : state) {
    auto t0 = clock::now();
    benchmark::DoNotOptimize(robot.control_loop_record_save());
    auto t1 = clock::now();
    write_with_snprintf(robot);
    auto t2 = clock::now();
    const double save = std::chrono::duration<double>(t1 - t0).count();
    save_seconds += save;
    floor_seconds += std::chrono::duration<double>(t2 - t1).count();
    // Only the save is reported as the iteration time. The snprintf floor is measured in the same
    // pass but kept out of that time.
    state.SetIterationTime(save);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["save_ms"] = save_seconds / n * 1e3;
  state.counters["snprintf_floor_ms"] = floor_seconds / n * 1e3;
  // A ratio of 3 means the save took three times the floor, for example 30 ms against 10 ms.
  state.counters["ratio"] = save_seconds / floor_seconds;
}
// Two seconds at least, so several saves of the 5000-row window are averaged.
BENCHMARK(BM_WebotsRecordSave)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// ---- per-step operations ----

template <FunctionResult (WebotsRobot::*Op)()>
void BM_WebotsStep(benchmark::State& state) {
  // One member function is timed per instantiation, listed at the end.
  BenchRobot bench;
  auto& robot = *bench.robot;
  std::int64_t count = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize((robot.*Op)());
    if (++count % 4096 == 0) {  // the stand-in and the fake log every call: keep them bounded
      // Pausing keeps the clearing out of the timed iterations.
      state.PauseTiming();
      bench.world->clear_commands();
      bench.backend->calls.clear();
      state.ResumeTiming();
    }
  }
}

void BM_WebotsStepRecord(benchmark::State& state) {
  BenchRobot bench;
  auto& robot = *bench.robot;
  // The window of 2^30 rows never fills during the run, so recording stays on. Memory is bounded
  // by the clearing below instead.
  robot.record_length = 1 << 30;
  robot.flag_record = FlagState::SET;
  std::int64_t stacked = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(robot.control_loop_record());
    if (++stacked % 4096 == 0) {  // keep memory bounded: start a fresh window now and then
      state.PauseTiming();
      for (auto* buffer : {&robot.record_joint_position_buffer, &robot.record_joint_velocity_buffer,
                           &robot.record_joint_torque_buffer, &robot.record_base_x_vel_buffer,
                           &robot.record_base_y_vel_buffer, &robot.record_base_z_vel_buffer,
                           &robot.record_base_roll_vel_buffer, &robot.record_base_pitch_vel_buffer,
                           &robot.record_base_yaw_vel_buffer, &robot.record_base_z_buffer,
                           &robot.record_base_quat_x_buffer, &robot.record_base_quat_y_buffer,
                           &robot.record_base_quat_z_buffer, &robot.record_base_quat_w_buffer}) {
        // These are the same fourteen buffers the snprintf writer reads.
        buffer->clear();
      }
      state.ResumeTiming();
    }
  }
}

// All seven in calling order, beside the bare device reads one state update makes.
void BM_WebotsStepAllSeven(benchmark::State& state) {
  BenchRobot bench;
  auto& robot = *bench.robot;
  using clock = std::chrono::steady_clock;
  // The seven calls are timed together, separately from the bare reads.
  double step_seconds = 0, floor_seconds = 0;
  for (auto _ : state) {
    auto t0 = clock::now();
    robot.control_loop_update_keyboard_state();
    robot.control_loop_update_joystick_state();
    robot.control_loop_update_robot_state();
    robot.control_loop_update_task_state();
    robot.control_loop_algorithm();
    robot.control_loop_output();
    robot.control_loop_record();
    auto t1 = clock::now();
    // The floor reads the base's position, orientation and velocity, both feedbacks of every
    // joint, and every position sensor. The values are summed and passed to DoNotOptimize so the
    // reads are not dropped.
    double sum = 0;
    for (double v : robot.node_base->getPosition()) sum += v;
    for (double v : robot.node_base->getOrientation()) sum += v;
    for (double v : robot.node_base->getVelocity()) sum += v;
    for (const auto* joint : robot.joints) sum += joint->getForceFeedback() + joint->getTorqueFeedback();
    for (const auto* sensor : robot.joint_position_sensors) sum += sensor->getValue();
    benchmark::DoNotOptimize(sum);
    auto t2 = clock::now();
    step_seconds += std::chrono::duration<double>(t1 - t0).count();
    floor_seconds += std::chrono::duration<double>(t2 - t1).count();
    // Clearing happens outside both clock windows, so neither counter includes it, although the
    // framework's own time does.
    bench.world->clear_commands();
    bench.backend->calls.clear();
  }
  // Average bare-read nanoseconds per iteration.
  state.counters["bare_reads_ns"] = floor_seconds / static_cast<double>(state.iterations()) * 1e9;
  // Step time over read time, summed over every iteration.
  state.counters["ratio"] = step_seconds / floor_seconds;
}

// Five repetitions each, reporting only the aggregate rows.
BENCHMARK_TEMPLATE(BM_WebotsStep, &WebotsRobot::control_loop_update_keyboard_state)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_TEMPLATE(BM_WebotsStep, &WebotsRobot::control_loop_update_joystick_state)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_TEMPLATE(BM_WebotsStep, &WebotsRobot::control_loop_update_robot_state)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_TEMPLATE(BM_WebotsStep, &WebotsRobot::control_loop_update_task_state)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_TEMPLATE(BM_WebotsStep, &WebotsRobot::control_loop_algorithm)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_TEMPLATE(BM_WebotsStep, &WebotsRobot::control_loop_output)->Repetitions(5)->ReportAggregatesOnly(true);
// The record step has its own function because it must set the window length and the recording
// flag first.
BENCHMARK(BM_WebotsStepRecord)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_WebotsStepAllSeven)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
