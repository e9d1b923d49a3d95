// The ARM build's slow sweep engine against a simulated unit: sweeps made
// only when asked for, a tone at its frequency and calibrated level on both
// models with and without image rejection, a failed capture, destruction
// while a getter waits.

#include "kq/arm/engines/slow_sweep/slow_sweep_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kq/arm/engines/slow_sweep/robust_capture.h"
#include "kq/arm/tests/engines/arm_sweep_fixture.h"
#include "kq/tests/engines/tone_checks.h"

namespace kqarm_test {
namespace {

using kqarm::SlowSweepEngine;

class SlowSweepEngineTest : public ArmSweepFixture {
 protected:
  std::unique_ptr<SlowSweepEngine> Build(Link& link) {
    BuildSlowParts();
    return ArmSweepFixture::Build<SlowSweepEngine>(link);
  }
  void Configure(double center, double span, double rbw, bool reject) {
    ASSERT_EQ(settings_.SetCenterSpan(center, span), kqNoError);
    ASSERT_EQ(settings_.SetSweepCoupling(rbw, rbw, reject), kqNoError);
  }
  int Captures() { return static_cast<int>(CommandsOf('S').size()); }
};

struct SlowToneCase {
  const char* name;
  bool kq30;
  double center;
  double span;
  double toneOffset;  // from the centre, Hz
  double rbw;
  bool reject;
  double refLevel = -10.0;  // dBm; above 2 dBm the secondary pass stays on IF 0
  // The level worked by hand from the fixture's images
  // (kq/tests/engines/tone_levels.h), for the cases that have one.
  double handWorkedDb = std::numeric_limits<double>::quiet_NaN();
};

void PrintTo(const SlowToneCase& c, std::ostream* os) { *os << c.name; }

class SlowSweepToneTest : public SlowSweepEngineTest, public ::testing::WithParamInterface<SlowToneCase> {};

// Nothing is captured until a getter asks; each sweep is one capture per
// pass; the tone sits at its frequency (within the placement of a bin and a
// half) and at its calibrated level, through the float and double getters.
TEST_P(SlowSweepToneTest, ToneAtItsFrequencyAndCalibratedLevelOnDemand) {
  const SlowToneCase& c = GetParam();
  const double tone = c.center + c.toneOffset;
  const std::vector<sim::kq::Tone> tones = {{tone, kq_test::kSweepToneAmplitude}};
  Link& usb = c.kq30 ? OpenKQ30(tones) : OpenKQ10(tones);
  Configure(c.center, c.span, c.rbw, c.reject);
  ASSERT_EQ(settings_.SetLevel(c.refLevel), kqNoError);
  ASSERT_EQ(settings_.SetGainAtten(kq_test::kSweepToneAtten, kq_test::kSweepToneGain, false), kqNoError);
  std::unique_ptr<SlowSweepEngine> engine = Build(usb);
  const int n = info_.sweepLength;
  ASSERT_GT(n, 0);

  // The worker has set the unit up and waits; only a getter's request
  // starts a capture.
  int ms = 0;
  ASSERT_EQ(engine->GetSweepTime(&ms), kqNoError);
  EXPECT_EQ(ms, 20);
  EXPECT_EQ(Captures(), 0);
  std::vector<float> lo(n), hi(n);
  int start = -1;
  int stop = -1;
  ASSERT_EQ(engine->GetPartialSweep(lo.data(), hi.data(), &start, &stop), kqNoError);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(stop, n);
  const int passes = c.reject ? 2 : 1;
  EXPECT_EQ(Captures(), passes);
  std::vector<double> loD(n), hiD(n);
  ASSERT_EQ(engine->GetSweep(loD.data(), hiD.data()), kqNoError);
  EXPECT_EQ(Captures(), 2 * passes);

  // Above 2 dBm the secondary pass stays on IF type 1.
  const int secondaryIFType = c.refLevel > 2.0 ? 1 : 0;
  const double expected = kq_test::SlowSweepToneLevel(corrections_, settings_.startFreq, tone, usb.AttenStepDb(),
                                                      c.reject, secondaryIFType);
  for (const Peak& peak : {FindPeak(hi), FindPeak(hiD)}) {
    kq_test::ExpectSlowSweepTone(peak, corrections_, tone, expected, info_.binSize, c.handWorkedDb);
    EXPECT_LE(lo[static_cast<std::size_t>(peak.index)], hi[static_cast<std::size_t>(peak.index)] + 1e-3);
    // Far from the tone the trace is at the noise floor of the window.
    EXPECT_LT(hiD[peak.index > n / 2 ? 0 : static_cast<std::size_t>(n - 1)], expected - 40.0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SlowSweepToneTest,
    ::testing::Values(SlowToneCase{"KQ10", false, 100e6, 100e3, 10e3, 1e3, false, -10.0,
                                   kq_test::kSlowKQ10HandWorkedDb},
                      SlowToneCase{"KQ10Reject", false, 100e6, 100e3, -20e3, 1e3, true},
                      SlowToneCase{"KQ10AlternateClockReject", false, 140.05e6, 100e3, 15e3, 1e3, true},
                      // Both passes on IF 0, which the alternate clock
                      // mirrors: each is conjugated back.
                      SlowToneCase{"KQ10AlternateClockRejectBothOnIF0", false, 140.05e6, 100e3, 15e3, 1e3, true, 5.0},
                      SlowToneCase{"KQ30", true, 2.4e9, 150e3, -40e3, 3e3, false, -10.0,
                                   kq_test::kSlowKQ30HandWorkedDb},
                      SlowToneCase{"KQ30Reject", true, 2.4e9, 150e3, 40e3, 3e3, true}),
    [](const ::testing::TestParamInfo<SlowToneCase>& info) { return std::string(info.param.name); });

// A unit that sends nothing: the capture is tried five times, the getter
// returns -11, and every later getter returns -11 without asking for
// another capture.
TEST_F(SlowSweepEngineTest, FailedCaptureGivesUSBErrorWithoutANewRequest) {
  Link& usb = OpenKQ10({{100e6, 0.1}});
  Configure(100e6, 100e3, 1e3, false);
  std::unique_ptr<SlowSweepEngine> engine = Build(usb);
  const int n = info_.sweepLength;
  Unit().LimitDataBytes(0);
  std::vector<float> lo(n), hi(n);
  EXPECT_EQ(engine->GetSweep(lo.data(), hi.data()), kqUSBCommErr);
  EXPECT_EQ(Captures(), kqarm::kCaptureTries);
  int start = 0;
  int stop = 0;
  EXPECT_EQ(engine->GetPartialSweep(lo.data(), hi.data(), &start, &stop), kqUSBCommErr);
  std::vector<double> loD(n), hiD(n);
  EXPECT_EQ(engine->GetSweep(loD.data(), hiD.data()), kqUSBCommErr);
  EXPECT_EQ(Captures(), kqarm::kCaptureTries);
  engine.reset();
}

// The destructor lets a getter that another thread is in leave first.
TEST_F(SlowSweepEngineTest, DestructionWhileAGetterWaitsOnAnotherThread) {
  Link& usb = OpenKQ10({{100e6, 0.1}});
  Configure(100e6, 100e3, 1e3, true);
  std::unique_ptr<SlowSweepEngine> engine = Build(usb);
  EXPECT_EQ(DestroyWhileGetSweepWaits<float>(engine, info_.sweepLength), kqNoError);
}

}  // namespace
}  // namespace kqarm_test
