#pragma once
// PeripheralInputController<Records>: a reader thread object over the first input device
// of one kind, what the gamepad and keyboard readers are.
//
// `Records` holds the reader's input records and gives
//   static constexpr InputDeviceKind DEVICE_KIND;   which devices it reads
//   void apply_event(const InputEvent&);            the event loop's one writer step
//   PeripheralSnapshot snapshot() const;            the records copied out
// It is the base, so the records are built before the thread and still stand while the
// thread is joined on destruction.
#include <chrono>
#include <memory>
#include <mutex>
#include <utility>

#include "tarvic_core/peripheral/zq_peripheral_input_thread.hpp"
#include "tarvic_core/peripheral/zq_peripheral_snapshot.hpp"

namespace tarvic_core {

template <class Records>
class PeripheralInputController : public Records {
 public:
  // `reader` nullptr: the Linux input-event reader.
  explicit PeripheralInputController(std::shared_ptr<InputEventReader> reader = nullptr)
      : thread_(Records::DEVICE_KIND, reader ? std::move(reader) : default_input_reader_factory()(),
                [this](const InputEvent& event) { Records::apply_event(event); }) {}
  PeripheralInputController(const PeripheralInputController&) = delete;
  PeripheralInputController& operator=(const PeripheralInputController&) = delete;

  void start() { thread_.start(); }
  void stop() { thread_.stop(); }
  bool is_alive() const { return thread_.is_alive(); }
  bool running() const { return thread_.running(); }
  bool shutdown_flag() const { return thread_.shutdown_flag(); }
  // The records' snapshot, taken under the lock that orders it against stop requests.
  PeripheralSnapshot read() {
    std::lock_guard guard(thread_.lock());
    return Records::snapshot();
  }

  // The pause before another attempt at a missing or unreadable device.
  void set_retry_pause(std::chrono::milliseconds pause) { thread_.set_retry_pause(pause); }
  std::chrono::milliseconds retry_pause() const { return thread_.retry_pause(); }

 private:
  PeripheralInputThread thread_;
};

}  // namespace tarvic_core
