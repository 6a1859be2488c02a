#pragma once
// Operation codes of the JSON channel. No request carries them (a request reads and writes by
// the sections' field lists); they name the operations for applications that log or route
// requests. The hex protocol has its own, wider table (tarvic_core::CommOperationType).

namespace tarvic_core::json {

struct CommOperationType {
  static constexpr int NONE = 0;
  static constexpr int READ = 1;
  static constexpr int WRITE = 2;
};

}  // namespace tarvic_core::json
