/*
 * Provides the one recursive mutex taken by every singleton's first construction.
 */
#include "tarvic_core/tools/zq_tools_singleton.hpp"

namespace tarvic_core::singleton_detail {

std::recursive_mutex& singleton_lock() {
  static std::recursive_mutex lock;
  return lock;
}

}  // namespace tarvic_core::singleton_detail
