// The fast sweep engine against a simulated unit: a tone at its frequency
// and calibrated level over narrow and wide spans on both models, with and
// without image rejection (down to the low-frequency run); the trace
// collected in parts; a failed read; destruction.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "kq/engines/fast_sweep/fast_sweep_engine.h"
#include "kq/tests/engines/sweep_engine_fixture.h"
#include "kq/tests/engines/tone_checks.h"
#include "instrument/base/little_endian.h"

namespace kq_test {
namespace {

class FastSweepEngineTest : public SweepEngineFixture {
 protected:
  std::unique_ptr<kq::FastSweepEngine> Build() {
    BuildFastParts();
    return std::make_unique<kq::FastSweepEngine>(
        kq::EngineHost{&settings_, fft_.get(), link_.get(), &corrections_, video_.get(), &info_});
  }

  // The device's full-sweep loop; checks that each call reports the bins
  // that follow the previous call's, up to the sweep length.
  template <typename T>
  int FullSweep(kq::EngineInterface& engine, std::vector<T>& lo, std::vector<T>& hi) {
    lo.assign(static_cast<std::size_t>(info_.sweepLength), T{});
    hi.assign(lo.size(), T{});
    int start = 0;
    int stop = 0;
    int calls = 0;
    while (stop < info_.sweepLength) {
      const int previous = stop;
      const kqStatus status = engine.GetPartialSweep(lo.data(), hi.data(), &start, &stop);
      EXPECT_EQ(status, kqNoError);
      if (status != kqNoError || ++calls > 10000) break;
      EXPECT_EQ(start, previous);
      EXPECT_GE(stop, start);
    }
    EXPECT_EQ(stop, info_.sweepLength);
    return calls;
  }

  // The fast-sweep commands the unit received: first and last step index.
  std::vector<std::pair<int, int>> SweepCommands() {
    std::vector<std::pair<int, int>> out;
    for (const Bytes& command : Commands()) {
      if (command.size() >= 5 && command[0] == 'N') {
        out.emplace_back(instrument::LoadLE16(command.data() + 1), instrument::LoadLE16(command.data() + 3));
      }
    }
    return out;
  }

  void ConfigureSpan(double start, double stop, double rbw, double vbw, bool reject) {
    ASSERT_EQ(settings_.SetCenterSpan((start + stop) / 2.0, stop - start), kqNoError);
    ASSERT_EQ(settings_.SetSweepCoupling(rbw, vbw, reject), kqNoError);
  }
};

struct FastToneCase {
  const char* name;
  bool kq30;
  double start;
  double stop;
  double tone;
  double rbw;
  double vbw;
  bool reject;
};

void PrintTo(const FastToneCase& c, std::ostream* os) { *os << c.name; }

class FastSweepToneTest : public FastSweepEngineTest, public ::testing::WithParamInterface<FastToneCase> {};

// The tone at its frequency (within a bin and a half) and at its level as the
// unit's calibration gives it (within the window's scalloping on the
// stretched grid of bins), in two sweeps one after the other.
TEST_P(FastSweepToneTest, ToneAtItsFrequencyAndCalibratedLevel) {
  const FastToneCase& c = GetParam();
  const std::vector<sim::kq::Tone> tones = {{c.tone, kSweepToneAmplitude}};
  kq::DeviceInterface& usb = c.kq30 ? OpenKQ30(tones) : OpenKQ10(tones);
  ConfigureSpan(c.start, c.stop, c.rbw, c.vbw, c.reject);
  ASSERT_EQ(settings_.SetGainAtten(kSweepToneAtten, kSweepToneGain, false), kqNoError);
  std::unique_ptr<kq::FastSweepEngine> engine = Build();
  EXPECT_EQ(info_.packetsPerStep, 1);
  EXPECT_NEAR(info_.sweepLength * info_.binSize, settings_.span, info_.binSize);

  std::vector<double> lo, hi;
  std::vector<float> loF, hiF;
  FullSweep(*engine, lo, hi);
  FullSweep(*engine, loF, hiF);
  // Asked once the worker is done with the corrections, which it configures
  // for its temperature and preamplifier state.
  const double primaryLevel = FastSweepToneLevel(corrections_, c.tone, usb.AttenStepDb());
  for (const std::vector<double>& trace : {hi, std::vector<double>(hiF.begin(), hiF.end())}) {
    const Peak peak = FindPeak(trace);
    ExpectFastSweepTone(peak, corrections_, c.tone, primaryLevel, info_.binSize, c.reject);
    EXPECT_LE(lo[static_cast<std::size_t>(peak.index)], hi[static_cast<std::size_t>(peak.index)]);
    // Far from the tone: the floor (the simulated unit has no noise), and
    // every bin was written.
    const double far = trace[peak.index > info_.sweepLength / 2 ? 0 : info_.sweepLength - 1];
    EXPECT_LT(far, primaryLevel - 40.0);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), -200.0), 0);
    EXPECT_EQ(std::count_if(trace.begin(), trace.end(), [](double v) { return std::isnan(v); }), 0);
  }
  EXPECT_EQ(settings_.attenInUse, kSweepToneAtten);
  EXPECT_EQ(settings_.gainInUse, kSweepToneGain);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FastSweepToneTest,
    ::testing::Values(
        FastToneCase{"KQ10Narrow", false, 499.5e6, 500.5e6, 500.123e6, 10e3, 10e3, false},
        FastToneCase{"KQ10Wide", false, 475e6, 525e6, 517.3e6, 10e3, 10e3, false},
        // A 16-point FFT: 7 bins a step, and runs of one frame slid over
        // frames that may hold no power at all.
        FastToneCase{"KQ10WideRbw", false, 475e6, 525e6, 517.3e6, 100e3, 100e3, false},
        // The first step places no bins: the start lies more than a step's
        // bins above the first bin of the start step.
        FastToneCase{"StartOffsetBeyondAStep", false, 100.22e6, 101.22e6, 100.5e6, 10e3, 10e3, false},
        // A video ratio above 1, capped at 256 / N by the device.
        FastToneCase{"KQ10VideoRatio", false, 499.5e6, 500.5e6, 500.123e6, 40e3, 5e3, false},
        FastToneCase{"KQ10Reject", false, 485e6, 515e6, 494.9e6, 10e3, 10e3, true},
        FastToneCase{"KQ30Wide", true, 1.99e9, 2.01e9, 2.0033e9, 10e3, 10e3, false},
        FastToneCase{"KQ30Reject", true, 1.99e9, 2.01e9, 2.0033e9, 10e3, 10e3, true}),
    [](const ::testing::TestParamInfo<FastToneCase>& info) { return std::string(info.param.name); });

// The low-frequency run steps down from index 133 and reads one packet more
// than it has steps, ahead of every sweep; the sweep then starts at index 27.
// Within 40 kHz of 0 Hz the run has 81 steps (its store one buffer more).
TEST_F(FastSweepEngineTest, LowFrequencyRunPrecedesEachSweep) {
  struct Case {
    double start;
    double stop;
    std::pair<int, int> run;
    std::pair<int, int> sweep;
  };
  for (const Case& c : {Case{10e6, 14e6, {133, 102}, {27, 124}}, Case{20e3, 2.02e6, {133, 52}, {27, 64}}}) {
    SCOPED_TRACE(c.start);
    OpenKQ10({{c.start + 1e6, 0.1}});
    ConfigureSpan(c.start, c.stop, 10e3, 10e3, true);
    std::unique_ptr<kq::FastSweepEngine> engine = Build();
    std::vector<double> lo, hi;
    FullSweep(*engine, lo, hi);
    FullSweep(*engine, lo, hi);
    engine.reset();
    EXPECT_EQ(SweepCommands(), (std::vector<std::pair<int, int>>{c.run, c.sweep, c.run, c.sweep}));
    link_.reset();
    sim::ftdi::ResetBus();
    units_.clear();
  }
}

// The worker sweeps only on request; destroying an engine that waits for
// one sends nothing more.
TEST_F(FastSweepEngineTest, SweepsOnlyOnRequest) {
  OpenKQ10({{500e6, 0.1}});
  ConfigureSpan(499.5e6, 500.5e6, 10e3, 10e3, false);
  std::unique_ptr<kq::FastSweepEngine> engine = Build();
  std::vector<double> lo, hi;
  FullSweep(*engine, lo, hi);
  engine.reset();
  EXPECT_EQ(SweepCommands().size(), 1u);
}

// Reads that fail part-way through a sweep: the getter that the failure
// wakes returns the trace so far with -11, every later call -11 at once, in
// both precisions; destruction is prompt, without waiting out a read for
// each step still due.
TEST_F(FastSweepEngineTest, FailedReadGivesUSBErrorFromThenOn) {
  OpenKQ10({{500e6, 0.1}});
  ConfigureSpan(475e6, 525e6, 10e3, 10e3, false);
  Unit().LimitDataBytes(10 * 2048);
  std::unique_ptr<kq::FastSweepEngine> engine = Build();
  std::vector<double> lo(info_.sweepLength), hi(info_.sweepLength);
  int start = 0;
  int stop = 0;
  kqStatus status = kqNoError;
  for (int call = 0; call < 1000 && status == kqNoError; ++call) {
    status = engine->GetPartialSweep(lo.data(), hi.data(), &start, &stop);
  }
  EXPECT_EQ(status, kqUSBCommErr);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(engine->GetPartialSweep(lo.data(), hi.data(), &start, &stop), kqUSBCommErr);
    std::vector<float> loF(lo.size()), hiF(hi.size());
    EXPECT_EQ(engine->GetPartialSweep(loF.data(), hiF.data(), &start, &stop), kqUSBCommErr);
    EXPECT_EQ(engine->GetSweep(loF.data(), hiF.data()), kqUSBCommErr);
  }
  const std::uint64_t before = instrument::GetSystemTicks();
  engine.reset();
  EXPECT_LT(instrument::GetSystemTicks() - before, 1000u) << "ms; a read's budget is 100 ms";
}

// GetSweep waits for the next progress report, which no sweep will bring
// once a sweep has ended; the destructor wakes it and lets it return.
TEST_F(FastSweepEngineTest, DestructionWhileAGetterWaitsOnAnotherThread) {
  OpenKQ10({{500e6, 0.1}});
  ConfigureSpan(499.5e6, 500.5e6, 10e3, 10e3, false);
  std::unique_ptr<kq::FastSweepEngine> engine = Build();
  std::vector<double> lo, hi;
  FullSweep(*engine, lo, hi);
  EXPECT_EQ(DestroyWhileGetSweepWaits<double>(engine, info_.sweepLength), kqNoError);
}

TEST_F(FastSweepEngineTest, AutomaticLevelAndSweepTime) {
  OpenKQ10({{500e6, 0.1}});
  ConfigureSpan(499.5e6, 500.5e6, 10e3, 10e3, false);
  ASSERT_EQ(settings_.SetLevel(-40.0), kqNoError);
  // No choice yet: the indices the engine reports must be ones it made.
  settings_.attenInUse = settings_.gainInUse = -1;
  std::unique_ptr<kq::FastSweepEngine> engine = Build();
  std::vector<double> lo, hi;
  FullSweep(*engine, lo, hi);
  EXPECT_TRUE(settings_.preamp);
  EXPECT_GE(settings_.attenInUse, 0);
  EXPECT_GE(settings_.gainInUse, 0);
  int ms = 0;
  EXPECT_EQ(engine->GetSweepTime(&ms), kqNoError);
  EXPECT_EQ(ms, 20);
}

}  // namespace
}  // namespace kq_test
