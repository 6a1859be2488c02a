#pragma once
// The smart actuator operations of the connected platforms over the bound front module
// (zq_hardware_zq_mvk_front.hpp): each operation calls the front operation of its purpose
// under the front's own parameter names and turns the answer into the platform's form.
//
// Results: a command answers SUCCESS only when the actuator took it (JSON path: a usable
// reply; byte channel: the datagram handed over), FAIL otherwise; a group command answers
// FAIL when any listed actuator failed. A read without a usable answer answers FAIL with
// empty values and the time-out mark 1 (one entry per address for groups). An operation
// the generation lacks answers FAIL (logged once) and sends nothing.
#include <memory>

#include "tarvic_core/hardware/zq_hardware_adapter_support.hpp"
#include "tarvic_core/hardware/zq_hardware_zq_mvk.hpp"

#define TARVIC_HARDWARE_OVERRIDE_OPERATION(R, name, A) R name(const A& args) override;

namespace tarvic_core {


struct ZqMvkFront;

class ZqMvkAdapter : public ZqMvkOperations, private HardwareTableAdapter<ZqMvkFront> {
 public:
  explicit ZqMvkAdapter(std::shared_ptr<const ZqMvkFront> front);
  ~ZqMvkAdapter() override;

  const ZqMvkFront& front() const { return *table_; }

  TARVIC_HARDWARE_ZQ_MVK_OPERATIONS(TARVIC_HARDWARE_OVERRIDE_OPERATION)
};

}  // namespace tarvic_core
