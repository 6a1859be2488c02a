#pragma once
// A linear link: every value at its default.
#include "tarvic_core/link/zq_link_base.hpp"

namespace tarvic_core {

class LinkLinear : public LinkBase {
 public:
  LinkLinear() = default;
};

}  // namespace tarvic_core
