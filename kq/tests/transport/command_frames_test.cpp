// Each command's bytes on the wire (framing, escapes, byte orders), which
// commands a model skips, and the pauses that follow them.

#include <functional>

#include "kq/tests/transport/link_fixture.h"

namespace kq_test {
namespace {

class CommandFrames : public LinkFixture {};

struct FrameCase {
  const char* name;
  int type;
  std::function<void(kq::DeviceInterface&)> send;
  Bytes wire;
};

TEST_F(CommandFrames, EachCommandGoesOutAsItsFrame) {
  using L = kq::DeviceInterface;
  const FrameCase cases[] = {
      {"empty command", 2, [](L& l) { l.SendSLIP(0); }, {0xC0}},
      {"payload escapes", 2, [](L& l) { l.Send9864Command(0xDB, 0xC0); },
       {0x49, 0xDB, 0xDD, 0xDB, 0xDC, 0xC0}},
      {"attenuation rounds down", 2, [](L& l) { l.SetAtten(12.4); }, {'A', 2, 0xC0}},
      {"attenuation rounds up", 2, [](L& l) { l.SetAtten(12.6); }, {'A', 3, 0xC0}},
      {"KQ30 attenuation in 10 dB steps", 4, [](L& l) { l.SetAtten(20); }, {'A', 2, 0xC0}},
      {"modulus 100 word, big-endian", 2, [](L& l) { l.SetModulus100(); }, {0x4C, 0x08, 0x00, 0x83, 0x21, 0xC0}},
      {"low-noise word", 2, [](L& l) { l.LowNoiseMode(); }, {'L', 0x00, 0x00, 0x4C, 0x42, 0xC0}},
      {"decimation", 2, [](L& l) { l.SetDecimation(3); }, {'I', 0x0E, 18, 0xC0}},
      {"sensitivity", 2, [](L& l) { l.SetSensitivity(0x80, 0); }, {'I', 0x06, 0x80, 0xC0, 'I', 0x0C, 0x00, 0xC0}},
      {"preamplifier on type 2", 2, [](L& l) { l.PreampOnOff(1); }, {'M', 1, 0xC0}},
      {"no preamplifier on type 1", 1, [](L& l) { l.PreampOnOff(1); }, {}},
      {"self-test signal", 2, [](L& l) { l.SelfTestOutput(true); }, {'O', 1, 0xC0}},
      {"band 0", 2, [](L& l) { l.SetBand(0); }, {'D', 3, 0xC0}},
      {"band 2", 2, [](L& l) { l.SetBand(2); }, {'D', 4, 0xC0}},
      {"KQ10 IF", 2, [](L& l) { l.SelectIFFreq(1, 0); }, {'F', 1, 0xC0}},
      {"KQ30 IF, band 1", 4, [](L& l) { l.SelectIFFreq(0, 1); }, {'F', 9, 0xC0}},
      {"KQ30 IF, band 5", 4, [](L& l) { l.SelectKQ30IFFreq(5, 1); }, {'F', 8 + 3 + 16, 0xC0}},
      {"broadband low gain, type 4", 4, [](L& l) { l.SetKQ30BBLoGain(); }, {'A', 0x41, 0xC0}},
      {"broadband low gain, type 3", 3, [](L& l) { l.SetKQ30BBLoGain(); }, {'A', 0x4B, 0xC0}},
      {"broadband high gain, type 4", 4, [](L& l) { l.SetKQ30BBHiGain(); }, {'A', 0x55, 0xC0}},
      {"broadband high gain, type 3", 3, [](L& l) { l.SetKQ30BBHiGain(); }, {'A', 0x69, 0xC0}},
      {"loop start", 2, [](L& l) { l.StartFSLoop(3, 2); }, {'X', 3, 2, 0xC0}},
      {"loop slot, 16-bit step little-endian", 2, [](L& l) { l.SetupFSLoop(5, 0x1234, 9); },
       {'Y', 5, 9, 0x34, 0x12, 0xC0}},
      {"band crossover", 4, [](L& l) { l.Set23Xover(0x0102); }, {'Z', '2', 0x02, 0x01, 0xC0}},
      {"hop offset", 4, [](L& l) { l.SetKQ30HopOffset(3); }, {'Z', '3', 3, 0xC0}},
      {"OCXO value", 4, [](L& l) { l.KQ30AdjustOCXO(0x0A0B); }, {'R', 'f', 0x0B, 0x0A, 0xC0}},
      {"generator sweep off", 2, [](L& l) { l.VT_TGSetup(0, 5); }, {'O', 0, 0xC0, 'G', 0, 0, 5, 0, 0xC0}},
      {"generator sweep on", 2, [](L& l) { l.VT_TGSetup(3, 0x105); }, {'O', 2, 0xC0, 'G', 3, 0, 5, 1, 0xC0}},
      {"generator sweep exit", 2, [](L& l) { l.VT_TGExit(); }, {'O', 0, 0xC0, 'G', 0, 0, 0, 0, 0xC0}},
      {"generator sweep start", 2, [](L& l) { l.VT_TGStart(5049, 5000); }, {'N', 0xB9, 0x13, 0x88, 0x13, 0xC0}},
      {"IF output off", 4, [](L& l) { l.DisableKQ30IFOutput(); }, {'C', 0, 0xC0}},
      {"sample clock 1", 2, [](L& l) { l.SwitchClockTo(1); },
       {'C', 9, 0xC0, 'I', 0x00, 0x75, 0xC0, 'I', 0x38, 0x03, 0xC0, 'I', 0x00, 0x74, 0xC0, 'I', 0x00, 0x70,
        0xC0, 'I', 0x38, 0x00, 0xC0}},
      {"timebase output", 4, [](L& l) { l.SetKQ30TimebaseOut(); }, {'C', 1, 0xC0}},
      {"fast sweep, type 2", 2, [](L& l) { l.SendFastSweepCommand(21186, 21300, false); },
       {'N', 0xC2, 0x52, 0x34, 0x53, 0xC0}},
      {"fast sweep swapped", 2, [](L& l) { l.SendFastSweepCommand(21300, 21186, true); },
       {'N', 0xC2, 0x52, 0x34, 0x53, 0xC0}},
      {"fast sweep, type 4, even segment", 4, [](L& l) { l.SendFastSweepCommand(21186, 21300, false); },
       {'Z', '3', 3, 0xC0, 'N', 0xC2, 0x52, 0x34, 0x53, 0xC0}},
      {"fast sweep, type 4, odd segment", 4, [](L& l) { l.SendFastSweepCommand(21293, 21400, false); },
       {'Z', '3', 0, 0xC0, 'N', 0x2D, 0x53, 0x98, 0x53, 0xC0}},
  };
  for (const FrameCase& c : cases) {
    sim::kq::KqSetup setup = c.type >= 3 ? sim::kq::KQ30Setup() : sim::kq::KQ10Setup();
    Attach(setup);
    kq::DeviceInterface& link = Open(std::atoi(setup.serial.c_str()), c.type);
    c.send(link);
    EXPECT_EQ(Unit().Wire(), c.wire) << c.name;
    link_.reset();
    units_.clear();
    sim::ftdi::ResetBus();
  }
}

TEST_F(CommandFrames, EachCommandPausesFiveMillisecondsExceptTheFlashDump) {
  kq::DeviceInterface& link = OpenKQ10();
  std::uint64_t before = instrument::GetSystemTicks();
  link.SendSLIP(0);
  EXPECT_EQ(instrument::GetSystemTicks() - before, 5u);
  before = instrument::GetSystemTicks();
  link.SelfTestOutput(false);
  EXPECT_EQ(instrument::GetSystemTicks() - before, 5u);
  before = instrument::GetSystemTicks();
  link.SendSLIP(1, nullptr, true);
  EXPECT_EQ(instrument::GetSystemTicks() - before, 0u);
}

TEST_F(CommandFrames, KQ30HopOffsetFollowsTheSegmentAndIsResetOnce) {
  kq::DeviceInterface& link = OpenKQ30();
  link.SendFastSweepCommand(21186, 21300, false);  // offset 3
  link.SendFastSweepCommand(100, 200, false);      // outside: back to 0, once
  link.SendFastSweepCommand(100, 200, false);
  const std::vector<Bytes> expected = {
      {'Z', '3', 3}, {'N', 0xC2, 0x52, 0x34, 0x53},
      {'Z', '3', 0}, {'N', 100, 0, 200, 0},
      {'N', 100, 0, 200, 0},
  };
  EXPECT_EQ(Commands(), expected);
  Unit().ClearFrames();
  link.SetLOStateUnknown();
  EXPECT_EQ(Commands(), (std::vector<Bytes>{{'Z', '3', 0}}));
}

TEST_F(CommandFrames, TypeOneFastSweepSetsTheLOToTheFirstStepFirst) {
  kq::DeviceInterface& link = OpenKQ10(sim::kq::KQ10Setup());
  link.SetDeviceType(1);
  link.SendFastSweepCommand(5000, 5010, false);
  // Step 5000 = 1 GHz: doubled twice to 4 GHz, INT 400, FRAC 0, modulus 100,
  // on the high-band path.
  const std::vector<Bytes> expected = {
      {'L', 0x00, 0xA6, 0x41, 0xBC}, {'D', 4}, {'L', 0x08, 0x00, 0x83, 0x21}, {'L', 0x00, 0xC8, 0x00, 0x00},
      {'N', 0x88, 0x13, 0x92, 0x13},
  };
  EXPECT_EQ(Commands(), expected);
}

}  // namespace
}  // namespace kq_test
