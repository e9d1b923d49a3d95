// The engine fixture itself: both models open in this build's dialect with
// their calibration read through the paged flash dump.

#include <gtest/gtest.h>

#include "kq/arm/tests/support/arm_engine_fixture.h"

namespace kqarm_test {
namespace {

class ArmEngineFixtureTest : public ArmEngineFixture {};

TEST_F(ArmEngineFixtureTest, BothModelsOpenCalibrated) {
  for (const int type : {2, 4}) {
    if (type == 2) {
      OpenKQ10({{100e6, 0.1}});
    } else {
      OpenKQ30({{1e9, 0.1}});
    }
    ASSERT_NE(corrections_.Model(), nullptr) << type;
    // The bands split where the model's do, and a level worked by hand from
    // the fixture's image (the kq correction tests) comes out.
    EXPECT_EQ(corrections_.GetBand(100e6), 0) << type;
    EXPECT_EQ(corrections_.GetBand(1e9), 1) << type;
    corrections_.Config(type == 2 ? 28 : 30, false);
    EXPECT_NEAR(type == 2 ? corrections_.GetCorrectionAt(10e6, 1, 0, 0, 0, -1)
                          : corrections_.GetCorrectionAt(1.0e9, 1, 1, 0, 0, -1),
                type == 2 ? 13.00875 : -19.109999657, 1e-6)
        << type;
    EXPECT_EQ(Unit().BadFrames(), 0) << type;
    link_.reset();
    sim::ftdi::ResetBus();
    units_.clear();
  }
}

}  // namespace
}  // namespace kqarm_test
