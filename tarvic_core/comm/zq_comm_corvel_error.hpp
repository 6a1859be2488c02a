/*
 * Declares the error section as a field table passed to TARVIC_CORVEL_TABLE and a CorvelSection
 * over it, reached through one shared instance().
 */
#pragma once
// The error section: one error report, answered to JSON clients. Read fields only; it is
// outside the whole-state map and the exchange between processes.
#include "tarvic_core/comm/zq_comm_corvel_section.hpp"

// Every field starts as the integer 0 and is in the dictionary and read lists only.
// write_from_dict and store_request therefore store none of them; the fields change only through
// from_dict, read_from_dict, set_by_name or a transaction.
#define TARVIC_CORVEL_ERROR_FIELDS(F)        \
  F(error_code, ZERO, DR)                    \
  F(dc_bus_over_voltage, ZERO, DR)           \
  F(dc_bus_under_voltage, ZERO, DR)          \
  F(dc_bus_short_circuit, ZERO, DR)          \
  F(motor_over_voltage, ZERO, DR)            \
  F(motor_over_current, ZERO, DR)            \
  F(motor_over_temperature, ZERO, DR)        \
  F(motor_over_load, ZERO, DR)               \
  F(motor_positive_limit, ZERO, DR)          \
  F(motor_negative_limit, ZERO, DR)          \
  F(motor_phase_error, ZERO, DR)             \
  F(motor_backup_bit, ZERO, DR)              \
  F(dsa_over_temperature, ZERO, DR)          \
  F(dsa_under_voltage, ZERO, DR)             \
  F(dsa_tracking_error, ZERO, DR)            \
  F(dsa_encoder_error, ZERO, DR)             \
  F(dsa_sto_error, ZERO, DR)                 \
  F(dsa_data_read_error, ZERO, DR)           \
  F(dsa_data_write_error, ZERO, DR)          \
  F(dsa_backup_bit, ZERO, DR)                \
  F(communication_can_error, ZERO, DR)       \
  F(communication_ethernet_error, ZERO, DR)  \
  F(communication_backup_bit, ZERO, DR)      \
  F(other_error, ZERO, DR)                   \
  F(node_id, ZERO, DR)

namespace tarvic_core {

TARVIC_CORVEL_TABLE(CorvelErrorTable, TARVIC_CORVEL_ERROR_FIELDS);

class CorvelError : public CorvelSection<CorvelErrorTable> {
 public:
  // Returns the blackboard's corvel_error member, so every caller shares one object.
  static CorvelError& instance();
};

}  // namespace tarvic_core
