#include "tarvic_core/robot/zq_function_info_handler.hpp"

#include <string_view>

#include <fmt/format.h>

namespace tarvic_core {

FunctionInfoHandler gl_function_info_handler;

namespace {

// "void tarvic_core::Motor::fault(int)" -> "fault". The parameter list starts at the first
// parenthesis; the bare name follows the last scope and the last blank before it.
std::string bare_function_name(std::string_view signature) {
  std::string_view name = signature.substr(0, signature.find('('));
  if (const auto scope = name.rfind("::"); scope != std::string_view::npos) name.remove_prefix(scope + 2);
  if (const auto blank = name.rfind(' '); blank != std::string_view::npos) name.remove_prefix(blank + 1);
  return std::string(name);
}

}  // namespace

std::string FunctionInfoHandler::getFunctionFileNameAndLineNumber(const std::source_location& where) const {
  return fmt::format(" {},  No.{}, {}", bare_function_name(where.function_name()), where.line(), where.file_name());
}

std::string FunctionInfoHandler::getFunctionName(const std::source_location& where) const {
  return getFunctionFileNameAndLineNumber(where);
}

std::string FunctionInfoHandler::getFunctionFileName() const { return std::source_location::current().file_name(); }

std::string FunctionInfoHandler::getFunctionLineNumber() const {
  return std::to_string(std::source_location::current().line());
}

}  // namespace tarvic_core
