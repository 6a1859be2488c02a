// Link records keep exactly the values they were given, and their own arrays.
#include <gtest/gtest.h>

#include <array>

#include "tarvic_core/link/zq_link.hpp"

namespace tarvic_core {
namespace {

using Three = std::array<double, 3>;

TEST(LinkTest, EachValueMayBeLeftOut) {
  const LinkBase plain;
  EXPECT_EQ(plain.length, 0.0);
  EXPECT_EQ(plain.mass, 0.0);
  EXPECT_EQ(plain.cog, (Three{0, 0, 0}));
  EXPECT_EQ(plain.inertia, (Three{0, 0, 0}));

  const LinkBase only_mass_and_inertia({.mass = 2.0, .inertia = {0.01, 0.02, 0.03}});
  EXPECT_EQ(only_mass_and_inertia.length, 0.0);
  EXPECT_EQ(only_mass_and_inertia.mass, 2.0);
  EXPECT_EQ(only_mass_and_inertia.cog, (Three{0, 0, 0}));
  EXPECT_EQ(only_mass_and_inertia.inertia, (Three{0.01, 0.02, 0.03}));
}

TEST(LinkTest, LinksNeverShareTheirArrays) {
  LinkBase first;
  const LinkBase second;
  first.cog[1] = 5.0;
  EXPECT_EQ(second.cog, (Three{0, 0, 0}));
  EXPECT_EQ(LinkBase().cog, (Three{0, 0, 0}));
}

TEST(LinkTest, LinearLinkHoldsTheDefaults) {
  static_assert(!std::is_constructible_v<LinkLinear, LinkArgs>);
  const LinkLinear link;
  EXPECT_EQ(link.length, 0.0);
  EXPECT_EQ(link.mass, 0.0);
  EXPECT_EQ(link.cog, (Three{0, 0, 0}));
  EXPECT_EQ(link.inertia, (Three{0, 0, 0}));
}

}  // namespace
}  // namespace tarvic_core
