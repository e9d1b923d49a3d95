// Opening as the ARM device does: the first free channel pair, this build's
// channel settings, and no port cycle.

#include <gtest/gtest.h>

#include "kq/arm/tests/support/arm_link_fixture.h"
#include "instrument/base/system_time.h"

namespace kqarm_test {
namespace {

class ArmLinkOpen : public ArmLinkFixture {};

TEST_F(ArmLinkOpen, OpensTheFirstFreePairWithShortLatenciesAndNoPortCycle) {
  kqarm::DeviceInterface& link = OpenKQ10();
  const sim::ftdi::ChannelState data = sim::ftdi::StateOf(units_[0].bridge, 0);
  const sim::ftdi::ChannelState command = sim::ftdi::StateOf(units_[0].bridge, 1);
  EXPECT_EQ(data.latencyMs, 2);
  EXPECT_EQ(data.readTimeoutMs, 1000);
  EXPECT_EQ(command.latencyMs, 2);
  EXPECT_EQ(command.baudRate, 46667);
  EXPECT_EQ(command.readTimeoutMs, 5000);

  const auto before = instrument::GetSystemTicks();
  link.SetupInitialState();
  EXPECT_TRUE(link.IsOpen());
  EXPECT_EQ(instrument::GetSystemTicks(), before);
  EXPECT_EQ(sim::ftdi::StateOf(units_[0].bridge, 0).resets, 0);
  // Every command of the open sequence was framed for this firmware.
  EXPECT_EQ(Unit().BadFrames(), 0);
}

TEST_F(ArmLinkOpen, EachLinkTakesTheNextFreePair) {
  sim::kq::KqSetup second = sim::kq::KQ30Setup();
  Attach(sim::kq::KQ10Setup());
  Attach(second);
  kqarm::DeviceInterface first;
  kqarm::DeviceInterface other;
  ASSERT_EQ(first.Initialize(), 1);
  ASSERT_EQ(other.Initialize(), 1);
  char serial[9] = {};
  first.GetSerialNumber(serial);
  EXPECT_STREQ(serial, "12345678");
  other.GetSerialNumber(serial);
  EXPECT_STREQ(serial, "23456789");
  kqarm::DeviceInterface none;
  EXPECT_EQ(none.Initialize(), 0);
}

}  // namespace
}  // namespace kqarm_test
