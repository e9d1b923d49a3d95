// The engine fixture itself: both models open with their calibration loaded.

#include <gtest/gtest.h>

#include "kq/tests/engines/engine_fixture.h"

namespace kq_test {
namespace {

class EngineFixtureTest : public EngineFixture {};

// Through the unit's flash dump each model holds the fixture's tables: its
// bands split where the model's do, and a level worked by hand from the
// image (corrections10_test.cpp, corrections30_test.cpp) comes out.
TEST_F(EngineFixtureTest, BothModelsOpenCalibrated) {
  OpenKQ10({{100e6, 0.1}});
  ASSERT_NE(corrections_.Model(), nullptr);
  EXPECT_EQ(corrections_.GetBand(100e6), 0);
  EXPECT_EQ(corrections_.GetBand(150e6), 1);
  corrections_.Config(28, false);
  EXPECT_NEAR(corrections_.GetCorrectionAt(10e6, 1, 0, 0, 0, -1), 13.00875, 1e-9);
  link_.reset();
  sim::ftdi::ResetBus();
  units_.clear();

  OpenKQ30({{1e9, 0.1}});
  ASSERT_NE(corrections_.Model(), nullptr);
  EXPECT_EQ(corrections_.GetBand(100e6), 0);
  EXPECT_EQ(corrections_.GetBand(1e9), 1);
  EXPECT_EQ(corrections_.GetBand(5e9), 2);
  corrections_.Config(30, false);
  EXPECT_NEAR(corrections_.GetCorrectionAt(1.0e9, 1, 1, 0, 0, -1), -19.109999657, 1e-6);
}

}  // namespace
}  // namespace kq_test
