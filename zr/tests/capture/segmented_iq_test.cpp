// The segmented I/Q capture against a simulated ZR80A whose capture memory
// records the scene: captures sized to the memory and the bookkeeping, the
// trigger delays and counts, tones read back shifted to the centre, level-
// corrected and filtered in both data types, the trigger times and the
// pre-trigger position of a burst, time-outs, capture reuse, misuse, the
// trigger set-up words, a unit that stops answering and one that never
// finishes a segment.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "zr/core/model/blocks.h"
#include "zr/core/model/sampling.h"
#include "zr/engines/segmented_iq/segmented_iq_engine.h"
#include "zr/tests/iq/iq_signal_measure.h"
#include "zr/tests/support/misc_unit.h"

namespace zr_test {

using namespace zr;

namespace {


// The plan's LO (this centre + 103.515625 MHz) then lies on the 39.0625 MHz
// grid, which the simulated unit's LO decoder reads.
constexpr double kSegmentedCentre = 1068.359375e6;
constexpr double kToneOffset = 5e6;
constexpr double kSegmentedToneDbm = -20.0;

SegIQSegment Segment(ZrTriggerType type, uint32_t pre, uint32_t capture, double timeout) {
  SegIQSegment s;
  s.triggerType = type;
  s.preTrigger = pre;
  s.captureSize = capture;
  s.timeout = timeout;
  return s;
}

TEST(SegmentedIQPlanTest, TriggerDelaysByTypeAndFFTSize) {
  struct Case {
    ZrTriggerType type;
    int fftSize;
    int32_t delay;
  };
  for (const Case c : {Case{zrTriggerTypeImm, 16384, 2}, Case{zrTriggerTypeVideo, 16384, 14},
                       Case{zrTriggerTypeExt, 16384, -104}, Case{zrTriggerTypeFMT, 512, 1973},
                       Case{zrTriggerTypeFMT, 16384, 57576}, Case{zrTriggerTypeFMT, 3000, 0}}) {
    EXPECT_EQ(DDRTriggerDelayAmounts(c.type, c.fftSize), c.delay) << c.type << " " << c.fftSize;
  }
}

class SegmentedIQTest : public MiscUnitTest {
 protected:
  void SetUp() override {
    MiscUnitTest::SetUp();
    ConnectZR80A();
    settings_.center = kSegmentedCentre;
    SetScene({{kSegmentedCentre + kToneOffset, kSegmentedToneDbm}, {kSegmentedCentre + 100e6, kSegmentedToneDbm}});
  }
  void Stop() override { engine_.reset(); }

  ZrStatus Configure(std::vector<SegIQSegment> segments) {
    settings_.segments = std::move(segments);
    return BuildSegmentedIQEngineFromPlan(plan_->Record(), device_, *transport_, settings_, engine_);
  }

  std::vector<std::complex<double>> Read(int c, int s, int offset, int len) {
    std::vector<Cplx32f> f(static_cast<size_t>(len));
    std::vector<Cplx16s> i16(static_cast<size_t>(len));
    void* dst = settings_.dataType == zrDataType16sc ? static_cast<void*>(i16.data()) : static_cast<void*>(f.data());
    EXPECT_EQ(engine_->ReadSamples(c, s, dst, offset, len), zrNoError);
    return settings_.dataType == zrDataType16sc ? ToComplex(i16) : ToComplex(f);
  }

  // An external trigger `ahead` ticks after the unit's clock now.
  uint64_t TriggerAhead(uint64_t ahead) {
    const uint64_t tick = Analyzer().Clock() + ahead;
    Analyzer().AddTrigger(static_cast<uint32_t>(tick));
    return tick;
  }

  SegIQSettings settings_;
  std::unique_ptr<SegmentedIQEngine> engine_;
};

TEST_F(SegmentedIQTest, CapturesFillTheBookkeepingOrTheMemory) {
  // One immediate segment of 1000 samples: 3 blocks, 250 captures.
  ASSERT_EQ(Configure({Segment(zrTriggerTypeImm, 0, 1000, 0.0)}), zrNoError);
  EXPECT_EQ(engine_->AvailableCaptures(), 250);
  EXPECT_EQ(engine_->SegmentsPerCapture(), 1);
  // Three million samples: 1 + 1465 + 1 blocks, and the memory decides.
  ASSERT_EQ(Configure({Segment(zrTriggerTypeImm, 0, 3000000, 0.0)}), zrNoError);
  EXPECT_EQ(engine_->AvailableCaptures(), kDDRBlocks / 1467);
  // 251 segments: no capture can be started.
  ASSERT_EQ(Configure(std::vector<SegIQSegment>(251, Segment(zrTriggerTypeImm, 0, 1000, 0.0))), zrNoError);
  EXPECT_EQ(engine_->AvailableCaptures(), 0);
  EXPECT_EQ(engine_->StartCapture(0), zrInvalidParameterErr);
  // One capture larger than the memory: refused by the configuration.
  EXPECT_EQ(Configure({Segment(zrTriggerTypeImm, 0, 600000000, 0.0)}), zrAllocationErr);
  EXPECT_EQ(engine_, nullptr);
}

TEST_F(SegmentedIQTest, TriggerCountFollowsTheTimeoutWithinTheUnitsRange) {
  struct Case {
    double timeout;
    uint32_t countField;  // trigger count - 1, bits 17-0 of register 0x027
  };
  // The last: a time-out far beyond any integer count of 0.262 ms.
  for (const Case c : {Case{0.0, 0}, Case{0.01, 38}, Case{100.0, 0x3FFFD}, Case{1e18, 0x3FFFD}}) {
    SCOPED_TRACE(c.timeout);
    ASSERT_EQ(Configure({Segment(zrTriggerTypeExt, 0, 1000, c.timeout)}), zrNoError);
    ASSERT_EQ(engine_->StartCapture(0), zrNoError);
    EXPECT_EQ(Analyzer().Register(0x027), 0x40000000u | c.countField);
    if (c.timeout >= 100.0) {
      // 68 s of the unit's time to its time-out: still waiting.
      ZrBool done = zrTrue;
      EXPECT_EQ(engine_->WaitForCaptureAsync(0, done), zrNoError);
      EXPECT_EQ(done, zrFalse);
    }
    // Destroyed while the capture waits for its trigger.
    engine_.reset();
  }
}

struct ReadCase {
  const char* name;
  ZrDataType type;
};

class SegmentedIQReadTest : public SegmentedIQTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(SegmentedIQReadTest, ReadBackIsShiftedCorrectedAndFiltered) {
  settings_.dataType = GetParam().type;
  ASSERT_EQ(Configure({Segment(zrTriggerTypeImm, 0, 6000, 0.0)}), zrNoError);
  ASSERT_EQ(engine_->StartCapture(0), zrNoError);
  ASSERT_EQ(engine_->WaitForCapture(0), zrNoError);
  const auto x = Read(0, 0, 1000, 4096);
  const double expected =
      settings_.dataType == zrDataType16sc ? kSegmentedToneDbm - sim::zr::IQStreamSynth::kFullScaleDbm
                                           : FlatReading(kSegmentedToneDbm);
  EXPECT_NEAR(Db(ToneAmplitude(x, kToneOffset / kClockRate)), expected, 0.2);
  // Shifted the right way, and the tone 100 MHz out stopped by the filter.
  EXPECT_LT(Db(ToneAmplitude(x, -kToneOffset / kClockRate)), expected - 50.0);
  EXPECT_LT(Db(ToneAmplitude(x, 100e6 / kClockRate)), expected - 50.0);
  // The same samples when read again, and from another offset.
  const auto again = Read(0, 0, 1000, 4096);
  EXPECT_EQ(again, x);
  const auto later = Read(0, 0, 1500, 100);
  for (size_t i = 0; i < later.size(); ++i) ASSERT_NEAR(std::abs(later[i] - x[500 + i]), 0.0, 1e-4) << i;
}

INSTANTIATE_TEST_SUITE_P(DataTypes, SegmentedIQReadTest,
                         ::testing::Values(ReadCase{"Float", zrDataType32fc}, ReadCase{"Int16", zrDataType16sc}),
                         [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST_F(SegmentedIQTest, TriggerTimesAndTheBurstSitWherePreTriggerSamplesEnd) {
  constexpr uint32_t kPre = 1000;
  ASSERT_EQ(Configure({Segment(zrTriggerTypeExt, kPre, 3000, 0.01), Segment(zrTriggerTypeExt, 200, 3000, 0.01)}),
            zrNoError);
  const uint64_t first = TriggerAhead(500000);
  const uint64_t second = first + 1000000;  // 4 ms later
  Analyzer().AddTrigger(static_cast<uint32_t>(second));
  // A burst that starts at the first trigger.
  Analyzer().GateStreamTonesFrom(first);
  ASSERT_EQ(engine_->StartCapture(0), zrNoError);

  int64_t t0 = 0, t1 = 0;
  ASSERT_EQ(engine_->GetSegmentTime(0, 0, &t0), zrNoError);
  ASSERT_EQ(engine_->GetSegmentTime(0, 1, &t1), zrNoError);
  // Each segment's time is its first sample's: the trigger less 4 ns per
  // pre-trigger sample.
  EXPECT_EQ(t1 - t0, 4 * static_cast<int64_t>(second - first) - 4 * (200 - static_cast<int64_t>(kPre)));
  ZrBool timedOut = zrTrue;
  ASSERT_EQ(engine_->GetTimeoutStatus(0, 0, &timedOut), zrNoError);
  EXPECT_EQ(timedOut, zrFalse);

  const auto x = Read(0, 0, 0, 4000);
  const double level = std::pow(10.0, FlatReading(kSegmentedToneDbm) / 20.0);
  // The filter's 129 taps spread the edge over a few samples around it.
  EXPECT_NEAR(RisingEdge(x, 0, 0.5 * level), kPre, 3.0);
  EXPECT_NEAR(Db(ToneAmplitude(std::vector(x.begin() + kPre + 100, x.end()), kToneOffset / kClockRate)),
              FlatReading(kSegmentedToneDbm), 0.2);
}

TEST_F(SegmentedIQTest, ATriggerThatNeverComesEndsWithTheTimeout) {
  ASSERT_EQ(Configure({Segment(zrTriggerTypeImm, 0, 1000, 0.0), Segment(zrTriggerTypeExt, 0, 1000, 0.002)}),
            zrNoError);
  ASSERT_EQ(engine_->StartCapture(0), zrNoError);
  ZrBool timedOut = zrFalse;
  ASSERT_EQ(engine_->GetTimeoutStatus(0, 1, &timedOut), zrNoError);
  EXPECT_EQ(timedOut, zrTrue);
  ASSERT_EQ(engine_->GetTimeoutStatus(0, 0, &timedOut), zrNoError);
  EXPECT_EQ(timedOut, zrFalse);
}

TEST_F(SegmentedIQTest, CapturesRestartAfterFinishAndMisuseIsRefused) {
  ASSERT_EQ(Configure({Segment(zrTriggerTypeImm, 0, 2000, 0.0)}), zrNoError);
  ZrBool done = zrTrue;
  std::vector<Cplx32f> dst(2001);
  int64_t time = 0;
  EXPECT_EQ(engine_->WaitForCapture(0), zrInvalidParameterErr);  // not started
  EXPECT_EQ(engine_->WaitForCaptureAsync(0, done), zrInvalidParameterErr);
  EXPECT_EQ(engine_->StartCapture(250), zrInvalidParameterErr);
  ASSERT_EQ(engine_->StartCapture(0), zrNoError);
  EXPECT_EQ(engine_->StartCapture(0), zrInvalidParameterErr);
  EXPECT_EQ(engine_->GetSegmentTime(0, 1, &time), zrInvalidParameterErr);
  EXPECT_EQ(engine_->ReadSamples(0, 0, dst.data(), -1, 10), zrInvalidParameterErr);
  EXPECT_EQ(engine_->ReadSamples(0, 0, dst.data(), 0, 0), zrInvalidParameterErr);
  EXPECT_EQ(engine_->ReadSamples(0, 0, dst.data(), 0, 2001), zrInvalidParameterErr);
  EXPECT_EQ(engine_->ReadSamples(0, 0, dst.data(), 1, 2000), zrInvalidParameterErr);
  ASSERT_EQ(engine_->FinishCapture(0), zrNoError);
  EXPECT_EQ(engine_->FinishCapture(0), zrInvalidParameterErr);
  // Started again: a second, later capture into the same memory.
  int64_t firstTime = 0;
  ASSERT_EQ(engine_->StartCapture(1), zrNoError);
  ASSERT_EQ(engine_->GetSegmentTime(1, 0, &firstTime), zrNoError);
  ASSERT_EQ(engine_->StartCapture(0), zrNoError);
  ASSERT_EQ(engine_->GetSegmentTime(0, 0, &time), zrNoError);
  EXPECT_GT(time, firstTime);
  EXPECT_EQ(engine_->ReadSamples(0, 0, dst.data(), 0, 2000), zrNoError);
  EXPECT_EQ(engine_->WaitForCaptureAsync(0, done), zrNoError);
  EXPECT_EQ(done, zrTrue);
}

TEST_F(SegmentedIQTest, ACaptureLeftRunningByAFormerEngineIsNotTakenForANewOne) {
  // Destroyed at once: the unit goes on waiting for this trigger until its
  // time-out (50 ms of its clock), then reports the segment timed out.
  ASSERT_EQ(Configure({Segment(zrTriggerTypeExt, 0, 1000, 0.05)}), zrNoError);
  ASSERT_EQ(engine_->StartCapture(0), zrNoError);
  engine_.reset();
  // The new engine's segment: triggered 80 ms ahead, after the old one ended.
  ASSERT_EQ(Configure({Segment(zrTriggerTypeExt, 0, 1000, 0.2)}), zrNoError);
  TriggerAhead(20000000);
  ASSERT_EQ(engine_->StartCapture(0), zrNoError);
  ZrBool timedOut = zrTrue;
  ASSERT_EQ(engine_->GetTimeoutStatus(0, 0, &timedOut), zrNoError);
  EXPECT_EQ(timedOut, zrFalse);
}

// A unit that answers its aux reads but never ends a segment: every wait for
// the capture ends with the status of a lost unit, once the segment's
// time-out count and a margin have passed. (On the fake clock that time
// passes only in the pauses between the polls: back-to-back polling would
// never get there.)
TEST_F(SegmentedIQTest, AUnitThatNeverFinishesASegmentEndsEveryWait) {
  ASSERT_EQ(Configure({Segment(zrTriggerTypeExt, 0, 1000, 0.01)}), zrNoError);
  Analyzer().SetFaults({.segmentsNeverFinish = true});
  ASSERT_EQ(engine_->StartCapture(0), zrNoError);
  EXPECT_EQ(engine_->WaitForCapture(0), zrConnectionLostErr);
  std::vector<Cplx32f> dst(100);
  EXPECT_EQ(engine_->ReadSamples(0, 0, dst.data(), 0, 100), zrConnectionLostErr);
  ZrBool timedOut = zrFalse;
  EXPECT_EQ(engine_->GetTimeoutStatus(0, 0, &timedOut), zrConnectionLostErr);
  EXPECT_EQ(engine_->FinishCapture(0), zrConnectionLostErr);
}

// The trigger machinery as the plan loads it, read back from the unit's
// registers: the real-time block in its segmented-capture form, the trigger
// edges, the mask trigger's FFT window, the frequency mask (levels relative
// to what the unit's FFT reads, rotated, nothing can trigger beyond +-81 MHz)
// and the video level as a linear power.
TEST_F(SegmentedIQTest, TriggerSetUpWords) {
  constexpr int kN = 4096;
  settings_.fmt.fftSize = kN;
  settings_.fmt.frequencies = {-50e6, 50e6};
  settings_.fmt.amplitudes = {-40.0, -20.0};
  settings_.videoTriggerLevel = -35.0;
  settings_.videoTriggerEdge = zrTriggerEdgeFalling;
  settings_.extTriggerEdge = zrTriggerEdgeRising;
  ASSERT_EQ(Configure({Segment(zrTriggerTypeFMT, 0, 1000, 0.0)}), zrNoError);
  const auto reg = [&](uint32_t address) { return Analyzer().Register(static_cast<uint16_t>(address)); };

  EXPECT_EQ(reg(0x030), static_cast<uint32_t>(kN));
  EXPECT_EQ(reg(0x031), std::bit_cast<uint32_t>(10.0f));
  EXPECT_EQ(reg(0x032), std::bit_cast<uint32_t>(25.5f));
  EXPECT_EQ(reg(0x033), 2u << 16);  // log2(4096 / 1024)
  EXPECT_EQ(reg(0x034), 0x00800001u);
  EXPECT_EQ(reg(0x036), 4u);  // video falling, external rising

  // The first half of the window (the unit mirrors it), x 2^17: rising to
  // the peak of 0.9999 at the middle.
  double halfSum = 0.0;
  for (int k = 0; k < kN / 2; ++k) {
    halfSum += static_cast<int32_t>(reg(0x2000 + k));
    if (k > 0) {
      EXPECT_GE(reg(0x2000 + k), reg(0x2000 + k - 1)) << k;
    }
  }
  EXPECT_LT(reg(0x2000), 1000u);
  EXPECT_NEAR(static_cast<double>(reg(0x2000 + kN / 2 - 1)), 0.9999 * 131072, 20.0);

  // What the unit's FFT reads for a tone of 0 dBm: the window and FFT gains
  // and the calibration's level (the engine's correction).
  const double level = 20.0 * std::log10(engine_->LevelScalar());
  const double windowSum = 2.0 * halfSum / 131072.0;
  const double reads = 20.0 * std::log10(kN / windowSum) + level - 6.02 * std::log2(kN / 2048.0);
  // The LO above the centre by 103.515625 MHz; the capture's 0 Hz 125 MHz
  // below it; the bins from -125 MHz.
  const double firstBin = kSegmentedCentre + 103.515625e6 - 125e6 - 125e6 - kSegmentedCentre;
  for (int i = 0; i < kN; ++i) {
    const double d = firstBin + i * 250e6 / kN;
    const auto word = static_cast<int32_t>(reg(0x8000 + (kN / 2 - 3 + i) % kN));
    if (std::abs(d) > 81e6) {
      EXPECT_EQ(word, 20000) << i;
    } else {
      const double mask = -30.0 + 10.0 * std::clamp(d / 50e6, -1.0, 1.0);
      EXPECT_NEAR(word, (mask - reads) * 100.0, 3.0) << i;
    }
  }
  const float video = std::bit_cast<float>(reg(0x002));
  EXPECT_NEAR(video / std::pow(10.0, (-35.0 - level - 12.04) / 10.0), 1.0, 1e-5);
}

TEST_F(SegmentedIQTest, AUnitThatStopsAnsweringEndsTheWaitsAndTheConfiguration) {
  ASSERT_EQ(Configure({Segment(zrTriggerTypeExt, 0, 1000, 10.0)}), zrNoError);
  // The unit takes the requests in and then sends nothing more.
  Analyzer().SetFaults({.stopsAnswering = true});
  ASSERT_EQ(engine_->StartCapture(0), zrNoError);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(engine_->WaitForCapture(0), zrConnectionLostErr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // Gone from the bus: a start's requests do not reach it.
  sim::usb::Bus::Unplug(*unit_);
  EXPECT_EQ(engine_->StartCapture(1), zrConnectionLostErr);
  EXPECT_EQ(engine_->WaitForCapture(1), zrInvalidParameterErr);  // not started
  // A new configuration cannot read the unit's bookkeeping.
  EXPECT_EQ(Configure({Segment(zrTriggerTypeImm, 0, 1000, 0.0)}), zrConnectionLostErr);
  EXPECT_EQ(engine_, nullptr);
}

}  // namespace

}  // namespace zr_test
