#pragma once
// The command word of the fast byte channel: byte 0 of every fast request, echoed as byte 0 of
// the replies to the GET_ requests. The payload after it is big-endian float32 values (an
// error code is a big-endian int32); nothing else travels in the datagram.
#include <array>
#include <cstdint>

#include "tarvic_core/predefine/zq_enum.hpp"

namespace tarvic_core::zq_mvk {

enum class MVKFastCommandWord : int {
  WATCH_DOG = 0xFF,
  SET_ENABLE = 0x01,
  SET_DISABLE = 0x02,
  SET_CLEAR_FAULT = 0x03,
  SET_POSITION_MODE = 0x04,
  SET_VELOCITY_MODE = 0x05,
  SET_TORQUE_MODE = 0x06,
  SET_CURRENT_MODE = 0x07,
  SET_PD_MODE = 0x09,
  SET_POSITION_CONTROL = 0x0A,  // position, velocity_ff, current_ff
  SET_VELOCITY_CONTROL = 0x0B,  // velocity, current_ff
  SET_TORQUE_CONTROL = 0x0C,    // torque
  SET_CURRENT_CONTROL = 0x0D,   // current
  SET_PD_CONTROL = 0x0E,        // position
  GET_PVC = 0x1A,               // reply: word, position, velocity, current (13 bytes)
  GET_PVCT = 0x1D,              // reply: word, position, velocity, current, torque (17 bytes)
  GET_ERROR = 0x1B,             // reply: word, error code (5 bytes)
  SET_PID_PARAM_IMM = 0xA0,     // position_control_kp, velocity_control_kp, velocity_control_ki
  SET_PD_PARAM_IMM = 0xA1,      // pd_control_kp, pd_control_kd
};

// The byte that carries a command word.
constexpr std::uint8_t fast_byte(MVKFastCommandWord word) { return static_cast<std::uint8_t>(word); }

}  // namespace tarvic_core::zq_mvk

namespace tarvic_core {

template <>
struct EnumTable<zq_mvk::MVKFastCommandWord> {
  using W = zq_mvk::MVKFastCommandWord;
  static constexpr std::array<EnumEntry<W>, 19> entries{{
      {W::WATCH_DOG, "WATCH_DOG"},
      {W::SET_ENABLE, "SET_ENABLE"},
      {W::SET_DISABLE, "SET_DISABLE"},
      {W::SET_CLEAR_FAULT, "SET_CLEAR_FAULT"},
      {W::SET_POSITION_MODE, "SET_POSITION_MODE"},
      {W::SET_VELOCITY_MODE, "SET_VELOCITY_MODE"},
      {W::SET_TORQUE_MODE, "SET_TORQUE_MODE"},
      {W::SET_CURRENT_MODE, "SET_CURRENT_MODE"},
      {W::SET_PD_MODE, "SET_PD_MODE"},
      {W::SET_POSITION_CONTROL, "SET_POSITION_CONTROL"},
      {W::SET_VELOCITY_CONTROL, "SET_VELOCITY_CONTROL"},
      {W::SET_TORQUE_CONTROL, "SET_TORQUE_CONTROL"},
      {W::SET_CURRENT_CONTROL, "SET_CURRENT_CONTROL"},
      {W::SET_PD_CONTROL, "SET_PD_CONTROL"},
      {W::GET_PVC, "GET_PVC"},
      {W::GET_PVCT, "GET_PVCT"},
      {W::GET_ERROR, "GET_ERROR"},
      {W::SET_PID_PARAM_IMM, "SET_PID_PARAM_IMM"},
      {W::SET_PD_PARAM_IMM, "SET_PD_PARAM_IMM"},
  }};
};

}  // namespace tarvic_core
