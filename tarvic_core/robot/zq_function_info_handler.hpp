#pragma once
// FunctionInfoHandler: where code is running, as text: " <function>,  No.<line>, <file>".
//
// C++ keeps no record of the callers that could be walked at run time with their lines, so
// the place to describe comes as a std::source_location, by default the place of the call
// itself. A function that wants its own caller described takes a location defaulted to
// std::source_location::current() and hands it on:
//
//   void Motor::fault(std::source_location where = std::source_location::current()) {
//     Logger::instance().print_error("fault at" + gl_function_info_handler.getFunctionName(where));
//   }
#include <source_location>
#include <string>

namespace tarvic_core {

class FunctionInfoHandler {
 public:
  // The function's bare name (no class, no parameters), its line and its file.
  std::string getFunctionFileNameAndLineNumber(
      const std::source_location& where = std::source_location::current()) const;
  // The same text as getFunctionFileNameAndLineNumber.
  std::string getFunctionName(const std::source_location& where = std::source_location::current()) const;
  // The handler's own source file and a fixed line of it: the same text at every call.
  std::string getFunctionFileName() const;
  std::string getFunctionLineNumber() const;
};

extern FunctionInfoHandler gl_function_info_handler;

}  // namespace tarvic_core
