#pragma once
// The hardware section: IO status, signal LEDs, the emergency-stop key, one CAN message to
// send, one received and one CANopen request. Its twelve write fields are read fields too.
#include "tarvic_core/comm/zq_comm_corvel_section.hpp"

#define TARVIC_CORVEL_HARDWARE_FIELDS(F)   \
  F(odl_io_status, NONE, DR)               \
  F(idl_io_status, NONE, DR)               \
  F(red_led_status, ZERO, DRW)             \
  F(yellow_led_status, ZERO, DRW)          \
  F(blue_led_status, ZERO, DRW)            \
  F(emergent_stop_key_status, ZERO, DR)    \
  F(send_can_message, ZERO, DRW)           \
  F(send_can_id, ZERO, DRW)                \
  F(receive_can_message, ZERO, DRW)        \
  F(receive_can_id, ZERO, DRW)             \
  F(send_can_open_node_id, ZERO, DRW)      \
  F(send_can_open_index, ZERO, DRW)        \
  F(send_can_open_subindex, ZERO, DRW)     \
  F(send_can_open_operation, ZERO, DRW)    \
  F(send_can_open_byte, ZERO, DRW)

namespace tarvic_core {

// In the read and write lists each CAN identifier comes before its message.
TARVIC_CORVEL_TABLE(CorvelHardwareTable, TARVIC_CORVEL_HARDWARE_FIELDS,
                    static constexpr std::array<std::size_t, kFieldCount> kWireOrder{
                        odl_io_status, idl_io_status, red_led_status, yellow_led_status,
                        blue_led_status, emergent_stop_key_status, send_can_id,
                        send_can_message, receive_can_id, receive_can_message,
                        send_can_open_node_id, send_can_open_index, send_can_open_subindex,
                        send_can_open_operation, send_can_open_byte};);

class CorvelHardware : public CorvelSection<CorvelHardwareTable> {
 public:
  static CorvelHardware& instance();
};

}  // namespace tarvic_core
