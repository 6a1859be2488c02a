/*
 * Pins the constant tables of the actuator protocol. The error codes form an ordered list of bit
 * flags. The ADC and reduction ratios must match their exact doubles, and the port numbers and
 * control words are checked against fixed values. The fast command words form a name-value table
 * in declaration order, with lookups from a byte.
 */
#include <gtest/gtest.h>

#include "tarvic_core/hardware/zq/zq_mvk_predefine.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_predefine_fast.hpp"

namespace tarvic_core::zq_mvk {
namespace {

TEST(MvkPredefineTest, ErrorCodesWalkInOrderAndCombineAsBits) {
  const auto& entries = MVKErrorCode::entries;
  ASSERT_EQ(entries.size(), 21u);
  EXPECT_EQ(entries.front().name, "ERROR_NONE");
  EXPECT_EQ(entries.front().value, 0);
  EXPECT_EQ(entries.back().name, "ERROR_HARDWARE_TYPE_NULL");
  EXPECT_EQ(entries.back().value, 524288);
  // After ERROR_NONE at 0, entry n holds bit n-1, so the 21 entries run from 1 up to 2^19 =
  // 524288.
  for (std::size_t n = 1; n < entries.size(); ++n) EXPECT_EQ(entries[n].value, 1 << (n - 1)) << entries[n].name;

  // Turns a combined code into the names of its set bits in table order, skipping the zero entry;
  // for example 12 = 4 + 8 gives entries 3 and 4.
  auto bits_of = [&](int code) {
    std::vector<std::string_view> names;
    for (const auto& entry : entries) {
      if (entry.value != 0 && (code & entry.value)) names.push_back(entry.name);
    }
    return names;
  };
  EXPECT_TRUE(bits_of(0).empty());
  EXPECT_EQ(bits_of(524288), std::vector<std::string_view>{"ERROR_HARDWARE_TYPE_NULL"});
  EXPECT_EQ(bits_of(12), (std::vector<std::string_view>{"ERROR_OVER_CURRENT", "ERROR_OVER_VBUS"}));
}

TEST(MvkPredefineTest, ComputedRatiosKeepTheirLastBits) {
  // EXPECT_EQ on doubles means a formula that rounds differently fails here, even by one last bit.
  EXPECT_EQ(MVKMotorVIBCADCRatio::VIBC_ADC_RATIO_2mR, 0.020141601562499997);
  EXPECT_EQ(MVKMotorVIBCADCRatio::VIBC_ADC_RATIO_05mR, 0.08056640624999999);
  EXPECT_EQ(MVKMotorVBUSADCRatio::VBUS_ADC_RATIO, 0.0153076171875);
  // The near checks tie each ratio to a full-scale value spread over 4096 ADC steps.
  EXPECT_NEAR(MVKMotorVIBCADCRatio::VIBC_ADC_RATIO_2mR * 4096, 82.5, 1e-9);
  EXPECT_NEAR(MVKMotorVBUSADCRatio::VBUS_ADC_RATIO * 4096, 62.7, 1e-9);
  EXPECT_EQ(MVKActuatorReductionRatio::REDUCTION_RATIO_13_7, 13.7);
  EXPECT_EQ(MVKActuatorReductionRatio::REDUCTION_RATIO_DEFAULT, MVKActuatorReductionRatio::REDUCTION_RATIO_1);
  EXPECT_EQ(MVKMotorVBUS::VBUS_DEFAULT, MVKMotorVBUS::VBUS_48V);
}

TEST(MvkPredefineTest, PortsAndControlWords) {
  EXPECT_EQ(MVKPort::PORT_CTRL, 2333);
  EXPECT_EQ(MVKPort::PORT_COMM, 2334);
  EXPECT_EQ(MVKPort::PORT_FAST, 2335);
  EXPECT_EQ(MVKPort::PORT_SUBS, 2336);
  EXPECT_EQ(MVKControlWord::SERVO_ON, 15);
  EXPECT_EQ(MVKControlWord::SERVO_OFF, 6);
  EXPECT_EQ(MVKControlWord::CLEAR_FAULT, 134);
  EXPECT_EQ(MVKControlWord::CALIBRATE_ENCODER, 163);
  EXPECT_EQ(MVKControlWord::MOTION_ABS, 4159);
  EXPECT_EQ(FunctionResult::FAIL, -1);
}

TEST(MvkFastCommandWordTest, TableInDeclarationOrderAndByteLookups) {
  // enum_entries follows declaration order, not value order.
  const auto& entries = enum_entries<MVKFastCommandWord>();
  ASSERT_EQ(entries.size(), 19u);
  EXPECT_EQ(entries.front().name, "WATCH_DOG");
  EXPECT_EQ(entries[15].name, "GET_PVCT");
  EXPECT_EQ(entries[16].name, "GET_ERROR");  // defined after GET_PVCT
  for (const auto& entry : entries) {
    EXPECT_LE(enum_value(entry.value), 255);
    // Every word fits in one byte, and all but WATCH_DOG (0xFF) stay at or below 161.
    if (entry.value != MVKFastCommandWord::WATCH_DOG) EXPECT_LE(enum_value(entry.value), 161);
  }
  EXPECT_TRUE(MVKFastCommandWord::GET_PVC == 26);
  EXPECT_EQ(enum_from_value<MVKFastCommandWord>(26), MVKFastCommandWord::GET_PVC);
  EXPECT_EQ(fast_byte(MVKFastCommandWord::WATCH_DOG), 0xFF);
  // Values inside that range that name no word give an empty result from enum_from_value.
  for (int unused : {8, 15, 25, 28}) EXPECT_FALSE(enum_from_value<MVKFastCommandWord>(unused)) << unused;
}

}  // namespace
}  // namespace tarvic_core::zq_mvk
