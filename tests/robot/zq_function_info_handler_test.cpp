#include <source_location>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tarvic_core/robot/zq_function_info_handler.hpp"

namespace tarvic_core {
namespace {

using ::testing::EndsWith;

struct Motor {
  int line = 0;
  // The line is recorded on the same source line as the call, so the expected "No." value is
  // exactly that line.
  std::string where_am_i() { line = __LINE__; return gl_function_info_handler.getFunctionName(); }
  // Describes the place that called it.
  static std::string caller(std::source_location where = std::source_location::current()) {
    // The default argument is evaluated where caller() is called, so the location describes
    // call_caller rather than this function.
    return gl_function_info_handler.getFunctionFileNameAndLineNumber(where);
  }
};

int call_line = 0;
// Records its own line next to the call so the test can rebuild the text expected for call_caller.
std::string call_caller() { call_line = __LINE__; return Motor::caller(); }

TEST(FunctionInfoHandlerTest, DescribesTheBareFunctionItsLineAndItsFile) {
  Motor motor;
  const std::string text = motor.where_am_i();
  // The text starts with a space and has two spaces before "No."; a change of format in the
  // handler breaks this exact comparison.
  EXPECT_EQ(text, " where_am_i,  No." + std::to_string(motor.line) + ", " + __FILE__);
  const std::string caller_text = call_caller();
  EXPECT_EQ(caller_text, " call_caller,  No." + std::to_string(call_line) + ", " + __FILE__);
}

TEST(FunctionInfoHandlerTest, TheHandlersOwnFileAndLineAreTheSameFromEveryCaller) {
  const std::string file = gl_function_info_handler.getFunctionFileName();
  const std::string line = gl_function_info_handler.getFunctionLineNumber();
  EXPECT_THAT(file, EndsWith("zq_function_info_handler.cpp"));
  // Two separate lambdas must get the same file and line, which shows the result depends on the
  // handler and not on who asks.
  EXPECT_EQ([] { return gl_function_info_handler.getFunctionFileName(); }(), file);
  EXPECT_EQ([] { return gl_function_info_handler.getFunctionLineNumber(); }(), line);
  EXPECT_GT(std::stoi(line), 0);
}

}  // namespace
}  // namespace tarvic_core
