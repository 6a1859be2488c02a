/*
 * Implements a scripted input reader: test threads add steps to a queue under mutex_, and read
 * takes them one at a time on the reader thread, blocking on changed_ while the queue is empty.
 * The waiting_ flag and the reads_ counter, both changed under the same lock and announced through
 * changed_, let wait_idle and wait_reads tell a test when the reader has taken everything or has
 * made enough reads.
 */
#include "scripted_input_reader.hpp"

#include <stdexcept>

#include "support/time_scale.hpp"

namespace tarvic_test {

using tarvic_core::FunctionResult;
using tarvic_core::InputDevice;
using tarvic_core::InputDeviceKind;
using tarvic_core::InputReadResult;

void ScriptedInputReader::add_batch(std::vector<tarvic_core::InputEvent> events) {
  {
    std::lock_guard guard(mutex_);
    steps_.push_back(Step{false, false, std::move(events)});
    // Clearing waiting_ keeps wait_idle from returning true before the reader has taken this
    // batch.
    waiting_ = false;
  }
  changed_.notify_all();
}

void ScriptedInputReader::add_failure(int count) {
  {
    std::lock_guard guard(mutex_);
    for (int i = 0; i < count; ++i) steps_.push_back(Step{true, false, {}});
    waiting_ = false;
  }
  changed_.notify_all();
}

void ScriptedInputReader::add_exception() {
  {
    std::lock_guard guard(mutex_);
    steps_.push_back(Step{true, true, {}});
    waiting_ = false;
  }
  changed_.notify_all();
}

void ScriptedInputReader::set_devices(InputDeviceKind kind, std::vector<InputDevice> devices) {
  std::lock_guard guard(mutex_);
  (kind == InputDeviceKind::GAMEPAD ? gamepads_ : keyboards_) = std::move(devices);
}

bool ScriptedInputReader::wait_idle(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // Idle needs both an empty queue and the reader parked in read, because an empty queue alone can
  // mean the last batch was taken but not yet handled.
  return changed_.wait_for(lock, tarvic_core::testing_support::scaled(timeout),
                           [this] { return steps_.empty() && waiting_; });
}

bool ScriptedInputReader::wait_reads(int count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, tarvic_core::testing_support::scaled(timeout),
                           [this, count] { return reads_ >= count; });
}

int ScriptedInputReader::reads() const {
  std::lock_guard guard(mutex_);
  return reads_;
}

std::vector<InputDevice> ScriptedInputReader::devices(InputDeviceKind kind) {
  std::lock_guard guard(mutex_);
  return kind == InputDeviceKind::GAMEPAD ? gamepads_ : keyboards_;
}

InputReadResult ScriptedInputReader::read(InputDeviceKind, std::stop_token stop) {
  std::unique_lock lock(mutex_);
  ++reads_;
  if (steps_.empty()) {
    waiting_ = true;
    changed_.notify_all();
    // This wait returns early once stop is requested, leaving the queue empty, and the check below
    // turns that case into an empty result.
    changed_.wait(lock, stop, [this] { return !steps_.empty(); });
    waiting_ = false;
    if (steps_.empty()) return {};  // stop requested: an empty batch, as a real read gives
  }
  // Notifies because steps_ is about to shrink and reads_ has grown.
  changed_.notify_all();
  Step step = std::move(steps_.front());
  steps_.pop_front();
  if (step.raise) throw std::runtime_error("scripted read failure");
  if (step.fail) return {FunctionResult::FAIL, {}};
  return {FunctionResult::SUCCESS, std::move(step.events)};
}

}  // namespace tarvic_test
