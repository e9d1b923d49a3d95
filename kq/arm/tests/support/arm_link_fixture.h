#pragma once

// The ARM build's link against simulated analyzers speaking its firmware's
// dialect, on the fake clock: the kq link fixture (link_fixture.h) with this
// build's link, opened as the ARM device opens it (the first free channel
// pair). Attach units with Attach, or open one at once with OpenKQ10 (type 2)
// or OpenKQ30 (type 4), giving tones in the setup:
//
//   sim::kq::KqSetup setup = sim::kq::KQ10Setup();
//   setup.tones = {{100e6, 0.25}};
//   kqarm::DeviceInterface& link = OpenKQ10(setup);
//
// Unit() is the simulated analyzer, Commands() the commands it received
// (opcode and payload, the complement byte taken off), Unit().BadFrames()
// the frames it ignored.

#include "kq/arm/core/transport/device_interface.h"
#include "kq/tests/transport/link_fixture.h"

namespace kqarm_test {

using Bytes = std::vector<std::uint8_t>;

struct ArmLinkPolicy {
  using Link = kqarm::DeviceInterface;
  static constexpr bool kArmDialect = true;
  // The ARM device does not choose by serial number: it takes the first
  // free pair the driver lists.
  static void Open(Link& link, int /*serial*/) { EXPECT_EQ(link.Initialize(), 1); }
};

using ArmLinkFixture = kq_test::BasicLinkFixture<ArmLinkPolicy>;

}  // namespace kqarm_test
