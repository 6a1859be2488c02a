#pragma once
// The front modules of the smart actuator generations ("v1", "v1_9", "v2", "v2_subscribe"): one
// table of named operations per generation. A name the generation offers maps to its function
// (a plain function pointer, taken by its type) or to nothing for the shared objects that a
// generation names without being callable (Logger, MVK, gl_mvk_socket ...); a name the
// generation lacks is not in the table, so a caller learns that before anything is sent.
#include <any>
#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tarvic_core::zq_mvk {

struct MvkFrontOperation {
  std::string_view name;
  std::any function;  // a function pointer, or empty for a named object
};

class MvkFrontModule {
 public:
  MvkFrontModule(std::string_view version, const std::vector<MvkFrontOperation>& operations);

  std::string_view version() const { return version_; }
  bool offers(std::string_view name) const { return operations_.find(name) != operations_.end(); }
  std::vector<std::string_view> names() const;
  // The operation `name` as a function of type F; nullptr when the generation lacks the name
  // (or it names an object, or F is not its type).
  template <class F>
  F* find(std::string_view name) const {
    auto it = operations_.find(name);
    if (it == operations_.end()) return nullptr;
    F* const* function = std::any_cast<F*>(&it->second);
    return function != nullptr ? *function : nullptr;
  }

 private:
  std::string_view version_;
  std::map<std::string_view, std::any, std::less<>> operations_;
};

// The 61 operation names that the hardware adapters call on the bound front module.
extern const std::array<std::string_view, 61> ADAPTER_OPERATIONS;

// The table of a version name; any other name (or none) gives "v1" after the debug line
// "zq_mvk version is not set, default version will be imported".
const MvkFrontModule& zq_mvk_front_module(std::string_view version);
// The table chosen by `version` under `zq_mvk` in the configuration.
const MvkFrontModule& zq_mvk_front_module_from_config();

namespace zq_mvk_v1 {
const MvkFrontModule& module();
}
namespace zq_mvk_v1_9 {
const MvkFrontModule& module();
}
namespace zq_mvk_v2 {
const MvkFrontModule& module();
}
namespace zq_mvk_v2_subscribe {
const MvkFrontModule& module();
}

}  // namespace tarvic_core::zq_mvk
