/*
 * Reads held keys through the shared input backend. Only the DESKTOP type acts: when enabled it
 * starts the library, and at each update it snapshots key state, which key_value then looks up by
 * key code.
 */
#include "tarvic_core/webots/webots_keyboard.hpp"


namespace tarvic_core {

WebotsKeyboard::WebotsKeyboard(WebotsKeyboardArgs args)
    : flag_enable(args.flag_enable),
      type(args.keyboard_type),
      backend_(args.backend ? std::move(args.backend) : webots_sdl_input_backend()) {
  if (!flag_enable) return;
  if (type == WebotsKeyboardType::DESKTOP) {
    webots_print_init_report(backend_->init());
    webots_use_dummy_video_driver();
    webots_print_init_report(backend_->init_display());
  }
}

void WebotsKeyboard::update() {
  if (type != WebotsKeyboardType::DESKTOP) return;
  backend_->drain_events();
  keys = backend_->key_state();
}

int WebotsKeyboard::key_value(WebotsInputKey key) const {
  if (type != WebotsKeyboardType::DESKTOP || !keys) return 0;
  const std::size_t code = backend_->key_code(key);
  // A code at or past the snapshot's end reads as not held instead of indexing out of range.
  return code < keys->size() && (*keys)[code] != 0 ? 1 : 0;
}

}  // namespace tarvic_core
