// The engine fixture itself: both models open with their calibration loaded.

#include <gtest/gtest.h>

#include "kq/tests/engines/engine_fixture.h"

namespace kq_test {
namespace {

class EngineFixtureTest : public EngineFixture {};

TEST_F(EngineFixtureTest, BothModelsOpenCalibrated) {
  OpenKQ10({{100e6, 0.1}});
  ASSERT_NE(corrections_.Model(), nullptr);
  EXPECT_GE(corrections_.GetBand(100e6), 0);
  link_.reset();
  sim::ftdi::ResetBus();
  units_.clear();

  OpenKQ30({{1e9, 0.1}});
  ASSERT_NE(corrections_.Model(), nullptr);
}

}  // namespace
}  // namespace kq_test
