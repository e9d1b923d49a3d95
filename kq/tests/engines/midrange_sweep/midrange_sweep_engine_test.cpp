// The midrange engine on simulated KQ10 and KQ30 units running their
// frequency-switching loops: the loop plan, a tone at its bin and calibrated
// level, image rejection, a failed read, and destruction while a getter waits.

#include "kq/engines/midrange_sweep/midrange_sweep_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "kq/core/model/sampling.h"
#include "kq/engines/shared/rbw_fft.h"
#include "kq/engines/shared/video_proc.h"
#include "kq/tests/engines/engine_fixture.h"
#include "platform/ftd2xx/ftd2xx_test_hooks.h"

namespace kq_test {
namespace {


// Start and stop that make the plan's first step 100 and its span `steps`.
double StartForFirstStep100() { return 100 * 200e3 - 10.76e6; }
double StopForSteps(int steps) { return (100 + steps - 1) * 200e3 - 10.64e6; }

struct LoopCase {
  int steps;
  bool reject;
  std::vector<int> loopFirst;
  std::vector<int> loopSteps;
  int total;
  int processed;
  int imageDistance;
};

TEST(MidrangeSweepPlan, LoopsWithAndWithoutImageRejection) {
  const LoopCase cases[] = {
      {250, false, {100}, {250}, 250, 250, 0},
      {251, false, {100, 350}, {250, 1}, 251, 251, 0},
      // Up to 106 steps: a loop of the image steps, then one of the span.
      {100, true, {-7, 100}, {100, 100}, 200, 100, 100},
      {106, true, {-7, 100}, {106, 106}, 212, 106, 106},
      // Longer: one run from 107 steps lower.
      {107, true, {-7}, {214}, 214, 107, 107},
      {200, true, {-7, 243}, {250, 57}, 307, 200, 107},
  };
  for (const LoopCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.steps << (c.reject ? " with rejection" : ""));
    kq::MidrangeSweepPlan plan;
    ASSERT_TRUE(kq::PlanMidrangeSweep(1024, kq::kSampleRateHz, StartForFirstStep100(), StopForSteps(c.steps), c.reject,
                                     &plan));
    EXPECT_EQ(plan.spanSteps, c.steps);
    EXPECT_EQ(plan.twoLoopImage, c.reject && c.steps <= 106);
    ASSERT_EQ(plan.loops, static_cast<int>(c.loopSteps.size()));
    for (int i = 0; i < plan.loops; ++i) {
      EXPECT_EQ(plan.loopFirstStep[i], c.loopFirst[i]);
      EXPECT_EQ(plan.loopSteps[i], c.loopSteps[i]);
    }
    EXPECT_EQ(plan.totalSteps, c.total);
    EXPECT_EQ(plan.processedSteps, c.processed);
    EXPECT_EQ(plan.imageDistance, c.imageDistance);
  }
}

TEST(MidrangeSweepPlan, BinsFillAStepExactly) {
  kq::MidrangeSweepPlan plan;
  ASSERT_TRUE(kq::PlanMidrangeSweep(1024, kq::kSampleRateHz, 1000e6, 1002e6, false, &plan));
  EXPECT_EQ(plan.binsPerStep, 421);
  EXPECT_NEAR(plan.binWidth, 475.06, 0.01);
  // Bin b1 of the grid is the bin nearest the start.
  EXPECT_NEAR(plan.gridOrigin + plan.firstOutputBin * plan.binWidth, 1000e6, plan.binWidth / 2 + 1.0);
  ASSERT_TRUE(kq::PlanMidrangeSweep(1, kq::kSampleRateHz, 1000e6, 1002e6, false, &plan));
  EXPECT_EQ(plan.binsPerStep, 1);
  EXPECT_EQ(plan.binWidth, 200e3);
}

constexpr double kCenterHz = 1001e6;
constexpr double kSpanHz = 2e6;
constexpr double kMidrangeToneHz = 1001.3e6;
constexpr double kMidrangeToneAmplitude = 0.1;
// What the analyzer's converter sees of the tone, before corrections: the
// transform's window adds 3.01 dB.
double ToneDbBeforeCorrection() { return 20.0 * std::log10(kMidrangeToneAmplitude) + 3.0103; }

class MidrangeEngineTest : public EngineFixture, public ::testing::WithParamInterface<int> {
 protected:
  // The unit's loop keeps streaming while the engine's reads wait, as a real
  // unit's would: the engine never sleeps between reads.
  void SetUp() override {
    EngineFixture::SetUp();
    SetFtd2xxReadPauseHookForTesting([this](std::uint64_t ms) {
      for (const sim::kq::Unit& unit : units_) unit.model->Advance(ms);
    });
  }
  // The engine goes before the link it runs on.
  void TearDown() override {
    engine_.reset();
    SetFtd2xxReadPauseHookForTesting({});
    EngineFixture::TearDown();
  }

  void Open(std::vector<sim::kq::Tone> tones, bool reject) {
    link_ = GetParam() == 30 ? &OpenKQ30(std::move(tones)) : &OpenKQ10(std::move(tones));
    ASSERT_EQ(settings_.SetCenterSpan(kCenterHz, kSpanHz), kqNoError);
    ASSERT_EQ(settings_.SetGainAtten(0, 1, false), kqNoError);
    ASSERT_EQ(settings_.SetSweepCoupling(10e3, 10e3, reject), kqNoError);
  }

  // As the device builds it: the FFT at the clamped RBW, the video processor
  // over blocks of N x ratio + 256 samples rounded up to whole packets, the
  // first 256 skipped.
  void Build() {
    const double rbw = std::clamp(settings_.rbw, 30.0, 250e3);
    fft_ = std::make_unique<kq::FFT>(rbw, settings_.rbwShape, kq::kSampleRateHz, settings_.procUnits, false, false);
    const int n = fft_->fftSize;
    const int ratio = std::min(static_cast<int>(std::floor(rbw / settings_.vbw + 0.5)), 65536 / n);
    blockLength_ = (n * ratio + 767) / 512 * 512;
    video_ = std::make_unique<kq::VideoProc>(fft_.get(), settings_.detector, ratio, blockLength_, true);
    engine_ = std::make_unique<kq::MidrangeSweepEngine>(
        kq::EngineHost{&settings_, fft_.get(), link_, &corrections_, video_.get(), &info_});
    min_.assign(info_.sweepLength, 0.0);
    max_.assign(info_.sweepLength, 0.0);
  }

  kqStatus Partial() {
    int start = -1;
    int stop = -1;
    const kqStatus status = engine_->GetPartialSweep(min_.data(), max_.data(), &start, &stop);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(stop, info_.sweepLength) << "every call returns a whole trace";
    return status;
  }

  // The simulated unit's clock is exact, so a tone shows where the unit's
  // timebase correction puts it.
  int ToneBin() {
    const double shown = corrections_.NativeToActualFreq(kMidrangeToneHz);
    return static_cast<int>(std::lround((shown - info_.startFreq) / info_.binSize));
  }
  // The tone's level as the unit's calibration corrects it at the tone.
  double ToneLevelDb() {
    return ToneDbBeforeCorrection() +
           corrections_.GetCorrectionAt(kMidrangeToneHz, 0, 1, 1, 0.0, corrections_.GetBand(kMidrangeToneHz + 10.7e6));
  }
  int PeakBin() const { return static_cast<int>(std::max_element(max_.begin(), max_.end()) - max_.begin()); }

  kq::DeviceInterface* link_ = nullptr;
  int blockLength_ = 0;
  std::unique_ptr<kq::FFT> fft_;
  std::unique_ptr<kq::VideoProc> video_;
  std::unique_ptr<kq::MidrangeSweepEngine> engine_;
  std::vector<double> min_;
  std::vector<double> max_;
};

// The simulated unit has no noise: the steps that do not reach the tone are
// silent, and their bins read the power floor.
TEST_P(MidrangeEngineTest, ShowsAToneAtItsBinAndCalibratedLevel) {
  Open({{kMidrangeToneHz, kMidrangeToneAmplitude}}, false);
  for (const double rbw : {10e3, 1e3}) {
    SCOPED_TRACE(rbw);
    engine_.reset();
    ASSERT_EQ(settings_.SetSweepCoupling(rbw, rbw, false), kqNoError);
    Build();
    EXPECT_NEAR(info_.startFreq, kCenterHz - kSpanHz / 2, info_.binSize);
    EXPECT_EQ(info_.sweepLength, static_cast<int>(std::floor(kSpanHz / info_.binSize + 0.5)));
    EXPECT_EQ(info_.packetsPerStep, blockLength_ / 512);
    ASSERT_EQ(Partial(), kqNoError);
    ASSERT_EQ(Partial(), kqNoError) << "a second trace follows without a request";
    for (const std::vector<double>* trace : {&min_, &max_}) {
      EXPECT_EQ(std::count_if(trace->begin(), trace->end(), [](double v) { return std::isnan(v); }), 0)
          << "every bin is measured";
    }
    EXPECT_NEAR(PeakBin(), ToneBin(), 1);
    EXPECT_NEAR(max_[PeakBin()], ToneLevelDb(), 1.0);
    EXPECT_LE(min_[PeakBin()], max_[PeakBin()]);
  }
}

// A tone 21.4 MHz above the wanted one reaches the same IF from the other
// side of the LO.
constexpr double kImageHz = kMidrangeToneHz + 21.4e6;

TEST_P(MidrangeEngineTest, WithoutRejectionAToneOneImageAwayShows) {
  Open({{kImageHz, kMidrangeToneAmplitude}}, false);
  Build();
  ASSERT_EQ(Partial(), kqNoError);
  EXPECT_GT(max_[ToneBin()] - ToneLevelDb(), -10.0);
}

TEST_P(MidrangeEngineTest, RejectionRemovesAToneOneImageAwayAndKeepsTheWantedOne) {
  Open({{kImageHz, kMidrangeToneAmplitude}}, true);
  Build();
  ASSERT_TRUE(engine_->Plan().twoLoopImage);
  ASSERT_EQ(Partial(), kqNoError);
  EXPECT_LT(*std::max_element(max_.begin(), max_.end()) - ToneLevelDb(), -40.0) << "no trace of the image";
}

TEST_P(MidrangeEngineTest, RejectionKeepsTheWantedTone) {
  Open({{kMidrangeToneHz, kMidrangeToneAmplitude}}, true);
  Build();
  ASSERT_EQ(Partial(), kqNoError);
  EXPECT_NEAR(PeakBin(), ToneBin(), 1);
  EXPECT_NEAR(max_[PeakBin()], ToneLevelDb(), 1.0);
}

TEST_P(MidrangeEngineTest, AFailedReadGivesAUsbErrorFromThenOn) {
  Open({{kMidrangeToneHz, kMidrangeToneAmplitude}}, false);
  Build();
  ASSERT_EQ(Partial(), kqNoError);
  Unit().LimitDataBytes(1000);
  // The sweeps already queued on the host side come first.
  kqStatus status = kqNoError;
  for (int i = 0; i < 200 && status == kqNoError; ++i) status = Partial();
  EXPECT_EQ(status, kqUSBCommErr);
  Unit().LimitDataBytes(-1);
  EXPECT_EQ(Partial(), kqUSBCommErr) << "the data flow again, the flag stays";
  EXPECT_EQ(Partial(), kqUSBCommErr);
}

TEST_P(MidrangeEngineTest, DestructionReleasesAWaitingGetterAndStopsTheLoop) {
  Open({}, false);
  Build();
  ASSERT_EQ(Partial(), kqNoError);
  // No more data: the next trace takes as long as the reads' time-outs.
  Unit().LimitDataBytes(0);
  std::atomic<bool> returned{false};
  std::thread getter([&] {
    engine_->GetSweep(min_.data(), max_.data());
    returned = true;
  });
  while (!returned && engine_->GettersInside() == 0) std::this_thread::yield();
  Unit().ClearFrames();
  engine_.reset();
  getter.join();
  const std::vector<Bytes> commands = Commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), Bytes{'3'}), commands.end()) << "stream stopped";
}

INSTANTIATE_TEST_SUITE_P(KQ10AndKQ30, MidrangeEngineTest, ::testing::Values(10, 30));

}  // namespace
}  // namespace kq_test
