// The simulated analyzer with the ARM build's firmware, fed raw frames (no
// kq library code): the complement byte is checked before a command runs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/kq/fixtures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One unit takes the cases in turn, so its counters and recorded frames add up. The complement
// comes first on the wire: 'V' is 0x56, inverted 0xA9.
TEST(ArmDialect, RunsOnlyFramesWhoseComplementMatches) {
  sim::kq::KqSetup setup = sim::kq::KQ10Setup();
  setup.armDialect = true;
  sim::kq::SimulatedKq unit(setup);
  const std::string firmware = sim::kq::FirmwareText('2', '1');
  struct Case {
    const char* name;
    Bytes wire;
    bool runs;
    Bytes reply;
  };
  const Case cases[] = {
      {"'V' with its complement", {0xA9, 0x56, 0xC0}, true, Bytes(firmware.begin(), firmware.end())},
      {"'V' framed without one", {0x56, 0xC0}, false, {}},
      {"a wrong complement", {0xA8, 0x56, 0xC0}, false, {}},
      {"an escaped complement", {0xDB, 0xDD, 0x24, 0xC0}, true, {}},
  };
  int refused = 0;
  for (const Case& c : cases) {
    Bytes toHost;
    unit.Receive(c.wire.data(), c.wire.size(), toHost);
    EXPECT_EQ(toHost, c.reply) << c.name;
    // BadFrames() is a running total: 0, 1, 2, 2. The last case runs but expects no reply, so this
    // count is what tells it from a refusal; its 0xDB 0xDD unescapes to 0xDB, the complement of
    // 0x24.
    refused += c.runs ? 0 : 1;
    EXPECT_EQ(unit.BadFrames(), refused) << c.name;
  }
  // Commands are recorded without their complement.
  EXPECT_EQ(unit.Frames().front().bytes, Bytes{'V'});
  EXPECT_EQ(unit.Frames().back().bytes, Bytes{0x24});
}

TEST(ArmDialect, DecimationRegisterDividesTheSampleRate) {
  sim::kq::KqSetup setup = sim::kq::KQ10Setup();
  setup.armDialect = true;
  sim::kq::SimulatedKq unit(setup);
  struct Case {
    std::uint8_t value;
    int factor;
  };
  // The expected factor is the value less 15, held to 1..16: 19 gives 4, 40 stops at 16 and 0 at
  // 1.
  for (const Case c : {Case{16, 1}, Case{19, 4}, Case{31, 16}, Case{40, 16}, Case{0, 1}}) {
    // 0xB6 is the complement of 'I' (0x49) alone; 0x0E and the value do not enter into it.
    const Bytes wire = {0xB6, 'I', 0x0E, c.value, 0xC0};
    Bytes toHost;
    unit.Receive(wire.data(), wire.size(), toHost);
    EXPECT_EQ(unit.Decimation(), c.factor) << int{c.value};
    EXPECT_NEAR(unit.SampleRate(), 486111.1111111111 / c.factor, 1e-6);
  }
}

}  // namespace
