#pragma once
// The shape every blackboard section presents: three pairs of dictionary operations
// (all fields, read fields, write fields) and the four operations of the exchange
// between the control process (parent) and the communication process (child).
//
// A dictionary is a Json object from field name to value. An applying operation takes
// `dict_value`; a null Json stands for "no dictionary" and yields FAIL without touching
// a field, and so does any value that is not an object.
#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/predefine/zq_function_result.hpp"

namespace tarvic_core {

class CorvelProtocol {
 public:
  virtual ~CorvelProtocol() = default;

  virtual Json to_dict() const = 0;
  virtual FunctionResult from_dict(const Json& dict_value) = 0;
  virtual Json read_to_dict() const = 0;
  virtual FunctionResult read_from_dict(const Json& dict_value) = 0;
  virtual Json write_to_dict() const = 0;
  virtual FunctionResult write_from_dict(const Json& dict_value) = 0;

  // Child side: the commands to send to the parent.
  virtual Json update_to_parent_process() = 0;
  // Child side: applies the state that the parent sent.
  virtual FunctionResult update_from_parent_process(const Json& dict_value) = 0;
  // Parent side: the state to send to the child.
  virtual Json update_to_children_process() = 0;
  // Parent side: applies the commands that the child sent.
  virtual FunctionResult update_from_children_process(const Json& dict_value) = 0;
};

}  // namespace tarvic_core
