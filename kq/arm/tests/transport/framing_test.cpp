// The older firmware's framing: the opcode's complement in front, the usual
// escapes over every byte including the complement, and no pause after any
// command.

#include <gtest/gtest.h>

#include <algorithm>

#include "kq/arm/tests/support/arm_link_fixture.h"
#include "instrument/base/system_time.h"

namespace kqarm_test {
namespace {

// The link with its command buffer in reach, so that any opcode can be
// framed.
class FrameProbe : public kqarm::DeviceInterface {
 public:
  void Send(const Bytes& command, int length) {
    std::copy(command.begin(), command.end(), CommandBuffer());
    SendSLIP(length);
  }
};

struct ProbePolicy : ArmLinkPolicy {
  using Link = FrameProbe;
};

class ArmFraming : public kq_test::BasicLinkFixture<ProbePolicy> {};

TEST_F(ArmFraming, FramesCarryTheEscapedComplementOfTheOpcode) {
  struct Case {
    const char* name;
    Bytes command;
    int length;
    Bytes wire;
  };
  const Case cases[] = {
      {"'V'", {'V'}, 1, {0xA9, 0x56, 0xC0}},
      {"'I' 0E 10", {'I', 0x0E, 0x10}, 3, {0xB6, 0x49, 0x0E, 0x10, 0xC0}},
      {"complement 0xC0", {0x3F, 0x01}, 2, {0xDB, 0xDC, 0x3F, 0x01, 0xC0}},
      {"complement 0xDB", {0x24}, 1, {0xDB, 0xDD, 0x24, 0xC0}},
      {"payload escapes", {'I', 0xDB, 0xC0}, 3, {0xB6, 0x49, 0xDB, 0xDD, 0xDB, 0xDC, 0xC0}},
      {"length 0: the complement alone", {'V'}, 0, {0xA9, 0xC0}},
      {"negative length: a lone end", {'V'}, -1, {0xC0}},
  };
  FrameProbe& link = OpenKQ10();
  for (const Case& c : cases) {
    Unit().ClearFrames();
    link.Send(c.command, c.length);
    EXPECT_EQ(Unit().Wire(), c.wire) << c.name;
  }
  // Only the frames without an opcode were refused; the others arrived as
  // their commands.
  EXPECT_EQ(Unit().BadFrames(), 2);
}

TEST_F(ArmFraming, CommandsAreNotFollowedByAPause) {
  FrameProbe& link = OpenKQ10();
  const auto before = instrument::GetSystemTicks();
  link.SetAtten(10.0);
  link.Send9864Command(0x0E, 0x10);
  link.SetModulus100();
  EXPECT_EQ(instrument::GetSystemTicks(), before);
  EXPECT_EQ(Commands(), (std::vector<Bytes>{{'A', 2}, {'I', 0x0E, 0x10}, {'L', 0x08, 0x00, 0x83, 0x21}}));
  EXPECT_EQ(Unit().BadFrames(), 0);
}

}  // namespace
}  // namespace kqarm_test
