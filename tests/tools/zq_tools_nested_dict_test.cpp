/*
 * Checks update_nested_dict, which merges an update JSON object into a target in place. An object
 * meets an object by recursive merge. Anything else, including an array or null, replaces the old
 * value. An empty object leaves an existing object as it was. New keys follow the existing keys. A
 * target or update that is not an object leaves the target unchanged.
 */
#include <gtest/gtest.h>

#include "tarvic_core/tools/zq_tools_nested_dict.hpp"

namespace tarvic_core {
namespace {

TEST(NestedDict, MergesByTheRules) {
  // The expected text is compared with dump output, so key order counts. In the last case, "a"
  // keeps its first position and "c" is added after "b".
  const std::tuple<const char*, const char*, const char*> cases[] = {
      // target, update, result (JSON text, key order significant)
      {R"({"a": {"x": 1}})", R"({})", R"({"a":{"x":1}})"},
      {R"({"a": {"x": 1, "y": 2}, "b": 3})", R"({"a": {"y": 5, "z": 6}})", R"({"a":{"x":1,"y":5,"z":6},"b":3})"},
      {R"({"a": {"x": 1}})", R"({"a": 7})", R"({"a":7})"},
      {R"({"a": 7})", R"({"a": {"x": 1}})", R"({"a":{"x":1}})"},
      {R"({"a": {"x": 1}})", R"({"a": {}})", R"({"a":{"x":1}})"},
      {R"({})", R"({"a": {}})", R"({"a":{}})"},
      {R"({"a": [1, 2]})", R"({"a": [3]})", R"({"a":[3]})"},
      {R"({"a": 1})", R"({"a": null, "b": null})", R"({"a":null,"b":null})"},
      {R"({"a": {"b": {"c": 1, "d": 2}}})", R"({"a": {"b": {"c": 9}}})", R"({"a":{"b":{"c":9,"d":2}}})"},
      {R"({"a": 1, "b": 2})", R"({"c": 3, "a": 4})", R"({"a":4,"b":2,"c":3})"},
  };
  for (const auto& [target, update, result] : cases) {
    Json original = Json::parse(target);
    update_nested_dict(original, Json::parse(update));
    EXPECT_EQ(original.dump(), result) << target << " + " << update;
  }
}

TEST(NestedDict, NestedMappingIsChangedInPlace) {
  Json original = Json::parse(R"({"a": {"x": 1}, "b": 3})");
  // Comparing addresses after the merge shows that the nested object was edited in place, not
  // replaced.
  const Json* nested = &original["a"];
  update_nested_dict(original, Json::parse(R"({"a": {"y": 2}})"));
  EXPECT_EQ(&original["a"], nested);
  EXPECT_EQ((*nested)["y"], 2);
}

// Neither a list as the target nor a list as the update changes the target.
TEST(NestedDict, NonMappingsAreLeftAlone) {
  Json list = Json::array({1});
  update_nested_dict(list, Json::parse(R"({"a": 1})"));
  EXPECT_EQ(list, Json::array({1}));
  Json original = Json::parse(R"({"a": 1})");
  update_nested_dict(original, Json::array({2}));
  EXPECT_EQ(original, Json::parse(R"({"a": 1})"));
}

}  // namespace
}  // namespace tarvic_core
