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
    EXPECT_GE(corrections_.GetBand(type == 2 ? 100e6 : 1e9), 0) << type;
    EXPECT_EQ(Unit().BadFrames(), 0) << type;
    link_.reset();
    sim::ftdi::ResetBus();
    units_.clear();
  }
}

}  // namespace
}  // namespace kqarm_test
