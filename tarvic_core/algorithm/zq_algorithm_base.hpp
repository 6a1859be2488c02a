#pragma once

namespace tarvic_core {

// A base for algorithms that robot applications may derive from; run() does nothing here.
class AlgorithmBase {
 public:
  AlgorithmBase() = default;
  virtual ~AlgorithmBase() = default;
  virtual void run() {}
};

}  // namespace tarvic_core
