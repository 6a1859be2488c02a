/*
 * Demangles a type name for the stage-logging lines and strips its namespaces, using the raw type
 * name when demangling fails.
 */
#include "tarvic_core/task/zq_task_tools.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace tarvic_core {

std::string task_class_name(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                   std::free);
  std::string name = (status == 0 && demangled) ? demangled.get() : type.name();
  // Drop the namespaces, but not those inside template arguments.
  const std::size_t scope_end = name.substr(0, name.find('<')).rfind("::");
  return scope_end == std::string::npos ? name : name.substr(scope_end + 2);
}

}  // namespace tarvic_core
