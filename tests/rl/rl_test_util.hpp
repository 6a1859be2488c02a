#pragma once
// Helpers of the network tests: captured standard output and compact layer layouts.
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tarvic_core/rl/rl_mlp.hpp"
#include "tarvic_core/rl/rl_nn.hpp"

namespace tarvic_core::rl::test {

// What `action` writes to standard output.
inline std::string stdout_of(const std::function<void()>& action) {
  ::testing::internal::CaptureStdout();
  action();
  return ::testing::internal::GetCapturedStdout();
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Lines that start with `prefix`, in order.
inline std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& line : lines_of(text)) {
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  }
  return out;
}

inline std::string layer_text(const Module* m) {
  if (m == nullptr) return "-";
  if (const auto* linear = dynamic_cast<const Linear*>(m)) {
    return "fc " + std::to_string(linear->in_features()) + "->" + std::to_string(linear->out_features());
  }
  return m->kind();
}

// One entry per position: "fc 48->512", "ELU", "-" for an empty position.
inline std::vector<std::string> layout(const Sequential& s) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < s.size(); ++i) out.push_back(layer_text(s.at(i)));
  return out;
}

// One entry per slot: "fc0=fc 10->256", "act0=ReLU", "norm=-".
inline std::vector<std::string> slot_layout(const Module& m) {
  std::vector<std::string> out;
  for (const auto& slot : m.slots()) out.push_back(slot.name + "=" + layer_text(slot.module.get()));
  return out;
}

// A batch of `rows` observations of `width` values, each different.
inline Tensor ramp(Eigen::Index rows, Eigen::Index width, float step = 0.01F) {
  Tensor::Storage m(rows, width);
  for (Eigen::Index i = 0; i < m.size(); ++i) m.data()[i] = step * static_cast<float>(i % 97) - 0.4F;
  return Tensor::from_storage(std::move(m), 2);
}

inline Tensor ramp_vector(Eigen::Index width) {
  Tensor t = ramp(1, width);
  return Tensor::from_storage(t.storage(), 1);
}

}  // namespace tarvic_core::rl::test
