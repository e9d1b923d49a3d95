// dBm to millivolts RMS across 50 ohms, in both precisions.

#include "kq/core/support/level_units.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kq_test {
namespace {

using namespace kq;

TEST(LevelUnitsTest, DbmToMillivolts) {
  // 0 dBm is sqrt(50 ohm x 1 mW) = 223.6 mV; 20 dB is a factor of ten.
  double d[] = {0.0, -46.9897, 20.0, -120.0};
  const double expected[] = {223.6068, 1.0, 2236.068, 2.236068e-4};
  float f[] = {0.0f, -46.9897f, 20.0f, -120.0f};
  convertDbmToMv(d, 4);
  convertDbmToMv(f, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(d[i], expected[i], 1e-5 * expected[i]) << i;
    EXPECT_NEAR(f[i], expected[i], 1e-4 * expected[i]) << i;
  }
}

}  // namespace
}  // namespace kq_test
