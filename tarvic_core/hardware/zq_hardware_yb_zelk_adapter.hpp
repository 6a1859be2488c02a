#pragma once
// The older-line operations of the connected platforms over the bound protocol generation
// (zq_hardware_yb_zelk_driver.hpp): each operation calls the generation's operation of the
// same purpose (enable, disable, clear_error, set_position with its feed-forwards, the group
// forms with zero feed-forwards, v2's fast byte frames ...).
//
// Results: a command answers SUCCESS only when the drive took it, FAIL otherwise (a group:
// FAIL when any drive failed); a read without a usable answer answers FAIL with empty values
// and the time-out mark 1 (one entry per address for groups). An operation the generation
// lacks, and every operation while no generation is selected, answers FAIL (logged once per
// operation) and sends nothing.
#include <memory>
#include <string>

#include "tarvic_core/hardware/zq_hardware_adapter_support.hpp"
#include "tarvic_core/hardware/zq_hardware_yb_zelk.hpp"

#ifndef TARVIC_HARDWARE_OVERRIDE_OPERATION
#define TARVIC_HARDWARE_OVERRIDE_OPERATION(R, name, A) R name(const A& args) override;
#endif

namespace tarvic_core {


struct YbZelkDriver;

class YbZelkAdapter : public YbZelkOperations, private HardwareTableAdapter<YbZelkDriver> {
 public:
  // `driver` may be null (no generation selected); `module` names it in the log.
  YbZelkAdapter(std::shared_ptr<const YbZelkDriver> driver, std::string module);
  ~YbZelkAdapter() override;

  TARVIC_HARDWARE_YB_ZELK_OPERATIONS(TARVIC_HARDWARE_OVERRIDE_OPERATION)

 private:
  // The older line's own forwarding kinds (the table in the .cpp names them for each
  // operation).
  template <class Slot>
  FunctionResult set_up_each(std::string_view adapter, std::string_view operation, Slot YbZelkDriver::*slot,
                             const HardwareIpsArgs& args);
  template <class Slot>
  FunctionResult set_up_each(std::string_view adapter, std::string_view operation, Slot YbZelkDriver::*slot,
                             const HardwareCommGroupArgs& args);
  template <class Slot>
  FunctionResult zero_group(std::string_view adapter, std::string_view operation, Slot YbZelkDriver::*slot,
                            const HardwareIpsArgs& args);
  template <class Slot>
  YbZelkEncoderReadyGroupAnswer encoder_ready_read(std::string_view adapter, std::string_view operation,
                                                   Slot YbZelkDriver::*slot, const HardwareIpsArgs& args);
  template <class Slot>
  YbZelkErrorGroupAnswer error_group_read(std::string_view adapter, std::string_view operation,
                                          Slot YbZelkDriver::*slot, const HardwareIpsArgs& args);
  template <class Slot, class Args>
  ActuatorPvcListsAnswer checked_set_point_group(std::string_view adapter, std::string_view operation,
                                                 Slot YbZelkDriver::*slot, const Args& args);
  template <class Slot, class Args>
  FunctionResult frame_group(std::string_view adapter, std::string_view operation, Slot YbZelkDriver::*slot,
                             const Args& args);
  template <class Slot, class Args>
  FunctionResult frame_set_point(std::string_view adapter, std::string_view operation, Slot YbZelkDriver::*slot,
                                 const Args& args);
};

}  // namespace tarvic_core
