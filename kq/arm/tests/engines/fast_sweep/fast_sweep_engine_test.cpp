// The ARM build's fast sweep engine against a simulated unit: a tone at its
// frequency and calibrated level over a wide span, with and without image
// rejection, in 'w' runs of at most P steps; the full getters; a failed
// read; destruction while a getter waits.

#include "kq/arm/engines/fast_sweep/fast_sweep_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "kq/arm/engines/fast_sweep/fast_segment_plan.h"
#include "kq/arm/tests/engines/arm_sweep_fixture.h"
#include "kq/tests/engines/tone_checks.h"
#include "kq/engines/fast_sweep/fast_sweep_plan.h"

namespace kqarm_test {
namespace {

using kqarm::FastSweepEngine;

class FastSweepEngineTest : public ArmSweepFixture {
 protected:
  std::unique_ptr<FastSweepEngine> Build(Link& link) {
    BuildFastParts();
    return ArmSweepFixture::Build<FastSweepEngine>(link);
  }
  void Configure(double start, double stop, double rbw, bool reject) {
    ASSERT_EQ(settings_.SetCenterSpan((start + stop) / 2.0, stop - start), kqNoError);
    ASSERT_EQ(settings_.SetSweepCoupling(rbw, rbw, reject), kqNoError);
  }

  // The device's full-sweep loop; checks that each call reports the bins
  // that follow the previous call's, up to the sweep length.
  void FullSweep(FastSweepEngine& engine, std::vector<float>& lo, std::vector<float>& hi) {
    lo.assign(static_cast<std::size_t>(info_.sweepLength), 0.f);
    hi.assign(lo.size(), 0.f);
    int start = 0;
    int stop = 0;
    for (int calls = 0; stop < info_.sweepLength && calls < 10000; ++calls) {
      const int previous = stop;
      ASSERT_EQ(engine.GetPartialSweep(lo.data(), hi.data(), &start, &stop), kqNoError);
      EXPECT_EQ(start, previous);
      EXPECT_GT(stop, start);
    }
    EXPECT_EQ(stop, info_.sweepLength);
  }

  struct Run {
    int low;
    int steps;
    bool descending;
    bool operator==(const Run&) const = default;
  };
  // The 'w' runs the unit received.
  std::vector<Run> Runs() {
    std::vector<Run> runs;
    for (const Bytes& command : CommandsOf('w')) {
      EXPECT_EQ(command.size(), 5u);
      if (command.size() < 5) continue;
      const int count = command[3] & 0x7F;
      runs.push_back({command[1] | command[2] << 8, count == 0 ? 256 : count, (command[3] & 0x80) != 0});
    }
    return runs;
  }
  // The runs plan of the engine just built.
  kqarm::FastSegmentPlan PlanOfEngine() {
    const kq::FastSweepPlan grid =
        kq::PlanFastSweep(corrections_.ActualToNativeFreq(settings_.startFreq),
                                corrections_.ActualToNativeFreq(settings_.stopFreq),
                                corrections_.ActualToNativeFreq(settings_.span), settings_.reject);
    return kqarm::PlanFastSegments(grid.startIndex, grid.stopIndex, grid.imageLead,
                                        kqarm::FastSegmentPlan::StepsPerCommand(video_->blockLength));
  }
};

struct FastToneCase {
  const char* name;
  bool kq30;
  double start;
  double stop;
  double tone;
  double rbw;
  bool reject;
};

void PrintTo(const FastToneCase& c, std::ostream* os) { *os << c.name; }

class FastSweepToneTest : public FastSweepEngineTest, public ::testing::WithParamInterface<FastToneCase> {};

// The tone at its frequency (within a bin and a half) and its calibrated
// level (within the window's scalloping on the grid of bins), in two sweeps
// one after the other; every run covers at most P steps.
TEST_P(FastSweepToneTest, ToneAtItsFrequencyAndCalibratedLevel) {
  const FastToneCase& c = GetParam();
  const std::vector<sim::kq::Tone> tones = {{c.tone, kq_test::kSweepToneAmplitude}};
  Link& usb = c.kq30 ? OpenKQ30(tones) : OpenKQ10(tones);
  Configure(c.start, c.stop, c.rbw, c.reject);
  ASSERT_EQ(settings_.SetGainAtten(kq_test::kSweepToneAtten, kq_test::kSweepToneGain, false), kqNoError);
  std::unique_ptr<FastSweepEngine> engine = Build(usb);
  EXPECT_EQ(info_.packetsPerStep, 1);
  EXPECT_NEAR(info_.sweepLength * info_.binSize, settings_.span, info_.binSize);

  std::vector<float> lo, hi;
  FullSweep(*engine, lo, hi);
  FullSweep(*engine, lo, hi);
  const int p = kqarm::FastSegmentPlan::StepsPerCommand(video_->blockLength);
  const std::vector<Run> runs = Runs();
  ASSERT_FALSE(runs.empty());
  for (const Run& run : runs) EXPECT_LE(run.steps, p) << run.low;
  EXPECT_TRUE(CommandsOf('N').empty());

  const Peak peak = FindPeak(hi);
  const double primaryLevel = kq_test::FastSweepToneLevel(corrections_, c.tone, usb.AttenStepDb());
  kq_test::ExpectFastSweepTone(peak, corrections_, c.tone, primaryLevel, info_.binSize, c.reject);
  EXPECT_LE(lo[static_cast<std::size_t>(peak.index)], hi[static_cast<std::size_t>(peak.index)] + 1e-3f);
  // Every bin was measured: none keeps the value of a bin never reached.
  EXPECT_EQ(std::count(hi.begin(), hi.end(), -200.0f), 0);
  EXPECT_EQ(std::count_if(hi.begin(), hi.end(), [](float v) { return std::isnan(v); }), 0);
  engine.reset();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FastSweepToneTest,
    // Without image rejection a tone also shows 21.4 MHz lower (its image):
    // the tones sit less than that above the start.
    ::testing::Values(FastToneCase{"KQ10Wide", false, 100e6, 200e6, 115.3e6, 30e3, false},
                      FastToneCase{"KQ10WideReject", false, 100e6, 200e6, 123.45e6, 30e3, true},
                      // Packets of 1024 samples: runs of two steps.
                      FastToneCase{"KQ10NarrowRBW", false, 300e6, 310e6, 304.1e6, 2e3, false},
                      FastToneCase{"KQ30WideReject", true, 1.0e9, 1.06e9, 1.0314e9, 100e3, true},
                      // Down to the low-frequency run.
                      FastToneCase{"KQ10LowStartReject", false, 10e6, 60e6, 40.2e6, 30e3, true}),
    [](const ::testing::TestParamInfo<FastToneCase>& info) { return std::string(info.param.name); });

// Each sweep begins with the low-frequency run (a start of 10 MHz: 31 low
// steps in descending runs of 16 and 15 from index 102), then measures from
// index 27 in runs of P.
TEST_F(FastSweepEngineTest, LowFrequencyRunPrecedesEachSweep) {
  Link& usb = OpenKQ10({{40.2e6, 0.1}});
  Configure(10e6, 30e6, 30e3, true);
  std::unique_ptr<FastSweepEngine> engine = Build(usb);
  ASSERT_EQ(kqarm::FastSegmentPlan::StepsPerCommand(video_->blockLength), 16);
  std::vector<float> lo, hi;
  FullSweep(*engine, lo, hi);
  FullSweep(*engine, lo, hi);
  const std::vector<Run> runs = Runs();
  const std::vector<Run> lowRuns = {{102, 16, true}, {118, 15, true}, {27, 16, false}};
  std::vector<int> sweepStarts;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (runs[i] == lowRuns[0]) sweepStarts.push_back(static_cast<int>(i));
  }
  ASSERT_EQ(sweepStarts.size(), 2u);
  for (const int at : sweepStarts) {
    ASSERT_LE(static_cast<std::size_t>(at) + 3, runs.size());
    EXPECT_TRUE(std::equal(lowRuns.begin(), lowRuns.end(), runs.begin() + at));
  }
}

// The low-frequency run reads one packet per low step, so no packet gives
// the upper half of the image of step 133 (15.9 MHz): those bins keep the
// primary measurement (never the mark of a missing image), and a tone there
// reads at its level.
TEST_F(FastSweepEngineTest, StepWithoutALowFrequencyImageKeepsItsPrimaryValue) {
  constexpr double kTone = 15.95e6;
  constexpr double kAmplitude = 0.1;
  Link& usb = OpenKQ10({{kTone, kAmplitude}});
  Configure(10e6, 20e6, 30e3, true);
  ASSERT_EQ(settings_.SetGainAtten(1, 1, false), kqNoError);
  std::unique_ptr<FastSweepEngine> engine = Build(usb);
  std::vector<float> lo, hi;
  FullSweep(*engine, lo, hi);
  // The simulated unit has no noise: a bin with no power on either side
  // reads the power floor; every level is finite.
  EXPECT_EQ(std::count_if(hi.begin(), hi.end(), [](float v) { return !std::isfinite(v); }), 0);
  const Peak peak = FindPeak(hi);
  EXPECT_NEAR(peak.freq, corrections_.NativeToActualFreq(kTone), 1.5 * info_.binSize);
  // The tone's step is 133, the highest whose image the low-frequency run
  // serves.
  const double primaryLevel =
      kq_test::FastSweepToneDb(corrections_, kTone, UncorrectedDb(kAmplitude, 1, usb.AttenStepDb()), 1, 1);
  EXPECT_NEAR(peak.level, primaryLevel, 2.5);
}

// A narrow span with image rejection and packets of 512 samples (P = 4):
// the runs between the image steps and the measured steps are neither
// commanded nor read, and the sweep is whole all the same.
TEST_F(FastSweepEngineTest, SkippedRunsAreNeitherCommandedNorRead) {
  Link& usb = OpenKQ10({{504.1e6, 0.1}});
  Configure(500e6, 510e6, 10e3, true);
  std::unique_ptr<FastSweepEngine> engine = Build(usb);
  const kqarm::FastSegmentPlan plan = PlanOfEngine();
  ASSERT_EQ(kqarm::FastSegmentPlan::StepsPerCommand(video_->blockLength), 4);
  std::vector<Run> expected;
  int skipped = 0;
  for (const kqarm::FastSegmentPlan::Segment& segment : plan.segments) {
    if (plan.Skipped(segment)) {
      ++skipped;
    } else {
      expected.push_back({segment.firstIndex, segment.steps, false});
    }
  }
  EXPECT_GT(skipped, 0);
  std::vector<float> lo, hi;
  FullSweep(*engine, lo, hi);
  EXPECT_EQ(Runs(), expected);
  EXPECT_NEAR(FindPeak(hi).freq, corrections_.NativeToActualFreq(504.1e6), 1.5 * info_.binSize);
  EXPECT_EQ(std::count(hi.begin(), hi.end(), -200.0f), 0);
}

// GetSweep collects the rest of a sweep through the partial getter; the
// double one has nothing to hand out in this build and writes nothing.
TEST_F(FastSweepEngineTest, FullGettersOfThisBuild) {
  Link& usb = OpenKQ10({{150e6, 0.1}});
  Configure(140e6, 160e6, 30e3, false);
  std::unique_ptr<FastSweepEngine> engine = Build(usb);
  const int n = info_.sweepLength;
  std::vector<float> lo(n, 7.f), hi(n, 7.f);
  ASSERT_EQ(engine->GetSweep(lo.data(), hi.data()), kqNoError);
  EXPECT_NEAR(FindPeak(hi).freq, corrections_.NativeToActualFreq(150e6), 1.5 * info_.binSize);
  EXPECT_EQ(std::count(hi.begin(), hi.end(), -200.0f), 0);

  std::vector<double> loD(n, 7.0), hiD(n, 7.0);
  EXPECT_EQ(engine->GetSweep(loD.data(), hiD.data()), kqNoError);
  EXPECT_EQ(std::count(loD.begin(), loD.end(), 7.0), n);
  EXPECT_EQ(std::count(hiD.begin(), hiD.end(), 7.0), n);
}

// A failed packet read: the waiting getter that it wakes returns the trace
// so far with -11 (its bins may include the failed step's), the next one
// -11, and the full getter -11 too.
TEST_F(FastSweepEngineTest, FailedReadGivesUSBErrorFromTheWokenCallOn) {
  Link& usb = OpenKQ10({{150e6, 0.1}});
  Configure(140e6, 160e6, 30e3, false);
  std::unique_ptr<FastSweepEngine> engine = Build(usb);
  Unit().LimitDataBytes(0);
  const int n = info_.sweepLength;
  std::vector<float> lo(n), hi(n);
  int start = 0;
  int stop = 0;
  EXPECT_EQ(engine->GetPartialSweep(lo.data(), hi.data(), &start, &stop), kqUSBCommErr);
  EXPECT_EQ(engine->GetPartialSweep(lo.data(), hi.data(), &start, &stop), kqUSBCommErr);
  EXPECT_EQ(engine->GetSweep(lo.data(), hi.data()), kqUSBCommErr);
  engine.reset();
}

// The destructor lets a getter that another thread is in leave first.
TEST_F(FastSweepEngineTest, DestructionWhileAGetterWaitsOnAnotherThread) {
  Link& usb = OpenKQ10({{150e6, 0.1}});
  Configure(100e6, 300e6, 30e3, true);
  std::unique_ptr<FastSweepEngine> engine = Build(usb);
  EXPECT_EQ(DestroyWhileGetSweepWaits<float>(engine, info_.sweepLength), kqNoError);
}

}  // namespace
}  // namespace kqarm_test
