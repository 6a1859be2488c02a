/*
 * Each registry call holds the one mutex for its whole body; find hands back a copy of the shared
 * pointer, and gl_mvk_group builds its single instance on first use.
 */
#include "tarvic_core/hardware/zq/zq_mvk_model.hpp"

namespace tarvic_core::zq_mvk {

void MVKGroup::add_mvk(const std::string& server_ip, std::shared_ptr<MVK> mvk) {
  std::lock_guard lock(mutex_);
  mvk_map_[server_ip] = std::move(mvk);
}

std::shared_ptr<MVK> MVKGroup::find(std::string_view server_ip) const {
  std::lock_guard lock(mutex_);
  auto it = mvk_map_.find(server_ip);
  return it == mvk_map_.end() ? nullptr : it->second;
}

std::size_t MVKGroup::size() const {
  std::lock_guard lock(mutex_);
  return mvk_map_.size();
}

MVKGroup& gl_mvk_group() {
  static MVKGroup group;
  return group;
}

}  // namespace tarvic_core::zq_mvk
