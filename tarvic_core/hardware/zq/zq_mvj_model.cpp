/*
 * Each group method holds the mutex for its whole map access, so records can be added and found
 * from any thread; find returns a shared pointer that keeps a record alive after it is replaced.
 */
#include "tarvic_core/hardware/zq/zq_mvj_model.hpp"

namespace tarvic_core::zq_mvj {

void MVJGroup::add_mvj(const std::string& server_ip, std::shared_ptr<MVJ> mvj) {
  std::lock_guard lock(mutex_);
  mvj_map_[server_ip] = std::move(mvj);
}

std::shared_ptr<MVJ> MVJGroup::find(std::string_view server_ip) const {
  std::lock_guard lock(mutex_);
  auto it = mvj_map_.find(server_ip);
  return it == mvj_map_.end() ? nullptr : it->second;
}

std::size_t MVJGroup::size() const {
  std::lock_guard lock(mutex_);
  return mvj_map_.size();
}

MVJGroup& gl_mvj_group() {
  static MVJGroup group;
  return group;
}

}  // namespace tarvic_core::zq_mvj
