// Synthesizer settings sent to the unit: the register words of the worked
// settings, the two LO paths, the KQ30 first-LO path, and the tone that a
// capture then shows where the setting puts it.

#include <complex>

#include "kq/core/model/sampling.h"
#include "kq/core/transport/adf_tuner.h"
#include "kq/tests/transport/link_fixture.h"
#include "sim/kq/tone_estimate.h"

namespace kq_test {
namespace {

constexpr double kTuningIF = 10694444.444444444;

class Tuning : public LinkFixture {};

TEST_F(Tuning, WorkedSettingsGoOutAsTheirRegisterWords) {
  kq::DeviceInterface& link = OpenKQ10();
  link.Tuner().CalcPriTuneFreq(1e9, kTuningIF, true, 0);
  link.TuneLO(true, false);
  // R4 with d = 2, the high-band path, R1 with MOD 25, R0 with INT 404 and
  // FRAC 7, each big-endian.
  const std::vector<Bytes> words = {
      {'L', 0x00, 0xA6, 0x41, 0xBC}, {'D', 4}, {'L', 0x08, 0x00, 0x80, 0xC9}, {'L', 0x00, 0xCA, 0x00, 0x38}};
  EXPECT_EQ(Commands(), words);
  EXPECT_NEAR(Unit().LoHz(), 1010.7e6, 1e-3);

  Unit().ClearFrames();
  link.Tuner().CalcSecTuneFreq(915e6, kTuningIF, true, 0);  // INT 370, FRAC 8, MOD 29
  link.TuneLO(false, false);
  EXPECT_EQ(Commands()[2], (Bytes{'L', 0x08, 0x00, 0x80, 0xE9}));
  EXPECT_EQ(Commands()[3], (Bytes{'L', 0x00, 0xB9, 0x00, 0x40}));
  EXPECT_NEAR(Unit().LoHz(), link.Tuner().Secondary().loFreq, 1e-3);
  EXPECT_EQ(Unit().BadRegisterWords(), 0);
}

TEST_F(Tuning, QuickTuningTakesTheLowOrHighBandPath) {
  struct Case {
    const char* name;
    int force;
    Bytes r4;
    Bytes path;
  };
  // 100 MHz: doubled 5 times to 3.2 GHz, INT 320. The low-band path divides
  // by 8 and 2^1 externally, leaving 2^1 to the synthesizer.
  const Case cases[] = {
      {"low band", -1, {'L', 0x00, 0x96, 0x41, 0xBC}, {'D', 1}},
      {"forced high band", 1, {'L', 0x00, 0xD6, 0x41, 0xBC}, {'D', 4}},
  };
  for (const Case& c : cases) {
    kq::DeviceInterface& link = OpenKQ10();
    link.QuickSetLO(100e6, c.force);
    const std::vector<Bytes> expected = {c.r4, c.path, {'L', 0x08, 0x00, 0x83, 0x21}, {'L', 0x00, 0xA0, 0x00, 0x00}};
    EXPECT_EQ(Commands(), expected) << c.name;
    EXPECT_NEAR(Unit().LoHz(), 100e6, 1e-3) << c.name;
    link_.reset();
    units_.clear();
    sim::ftdi::ResetBus();
  }
}

TEST_F(Tuning, KQ30SelectsItsFirstLOPathOnlyWhenItChanges) {
  kq::DeviceInterface& link = OpenKQ30();
  link.Tuner().CalcPriTuneFreq(9e9, kTuningIF, true, 4);
  link.TuneLO(true, false);
  link.TuneLO(true, false);
  std::vector<Bytes> commands = Commands();
  EXPECT_EQ(commands[0], (Bytes{'A', 0x83}));
  EXPECT_EQ(commands.size(), 1u + 2 * 4) << "the path once, the words twice";
  EXPECT_EQ(Unit().FirstLOPath(), 0);

  Unit().ClearFrames();
  link.SetLOStateUnknown();
  link.TuneLO(true, false);
  commands = Commands();
  EXPECT_EQ(commands[0], (Bytes{'Z', '3', 0}));
  EXPECT_EQ(commands[1], (Bytes{'A', 0x83})) << "sent again once forgotten";
  EXPECT_EQ(link.KQ30LOPath(), 0);
}

TEST_F(Tuning, CaptureShowsTheToneWhereThePrimarySettingPutsIt) {
  struct Case {
    const char* name;
    bool kq30;
    double centre;
    int band;
    double signedShift;  // the tone's offset per hertz above the centre: -1 inverted
  };
  const Case cases[] = {
      {"KQ10 at 1 GHz", false, 1e9, 1, 1.0},
      {"KQ10 at 915 MHz", false, 915e6, 1, 1.0},
      {"KQ10 low band, 100 MHz", false, 100e6, 0, 1.0},
      {"KQ30 band 4, 9 GHz", true, 9e9, 4, 1.0},
      {"KQ30 band 3, inverted", true, 6e9, 3, -1.0},
  };
  constexpr double kAboveCentreHz = 20e3;
  for (const Case& c : cases) {
    sim::kq::KqSetup setup = c.kq30 ? sim::kq::KQ30Setup() : sim::kq::KQ10Setup();
    setup.tones = {{c.centre + kAboveCentreHz, 0.5}};
    kq::DeviceInterface& link = c.kq30 ? OpenKQ30(setup) : OpenKQ10(setup);
    const double error = link.Tuner().CalcPriTuneFreq(c.centre, kTuningIF, true, c.band);
    link.SelectIFFreq(0, c.band);
    link.TuneLO(true, c.centre < 150e6);
    link.SetAtten(link.AttenStepDb());  // one step down
    std::vector<kq::IQSample> samples(4096);
    ASSERT_EQ(link.GetSomeData(samples.data(), 4096), 0) << c.name;
    EXPECT_EQ(Unit().BadRegisterWords(), 0) << c.name;
    // error = target - tuned: the centre itself shows at +error (first-IF
    // hertz on the KQ30's upper bands, whose conversion may invert).
    const double expected = error + c.signedShift * kAboveCentreHz;
    EXPECT_NEAR(sim::kq::ToneFrequencyHz(samples.data(), 4096, kq::kSampleRateHz), expected, 0.5) << c.name;
    const double stepGain = std::pow(10.0, -link.AttenStepDb() / 20.0);
    EXPECT_NEAR(sim::kq::RmsAmplitude(samples.data(), 4096), 0.5 * stepGain, 2e-3) << c.name;
    link_.reset();
    units_.clear();
    sim::ftdi::ResetBus();
  }
}

}  // namespace
}  // namespace kq_test
