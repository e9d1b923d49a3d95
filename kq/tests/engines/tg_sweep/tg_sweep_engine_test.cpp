// The tracking-generator sweep against a simulated KQ10 whose input is fed by
// the simulated accessory through a device under test: the thru calibration,
// a device's response on both paths, a unit without an accessory, a failed
// read and destruction while a getter waits.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "kq/core/model/sampling.h"
#include "kq/core/transport/tracking_generator.h"
#include "kq/engines/shared/rbw_fft.h"
#include "kq/engines/shared/video_proc.h"
#include "kq/engines/tg_sweep/tg_sweep_engine.h"
#include "kq/tests/engines/engine_fixture.h"
#include "sim/tg/dut_response.h"

namespace kq_test {
namespace {

// The analyzer input level of a full-scale tone at attenuation 0.
constexpr double kFullScaleDbm = 0.0;

struct PathCase {
  const char* name;
  double center;
  double span;
  int points;
  bool secondary = false;  // the -10 dBm pass fills in below the primary's noise
  std::vector<double> gains = {-20.0};  // devices measured after the thru
};
// 10 MHz with 200 points: 50 kHz steps on the free-running path; 100 kHz
// with 20 points: 5 kHz steps, one capture each.
const PathCase kFast{"FreeRunning", 1.005e9, 10e6, 200};
const PathCase kSlow{"OnDemand", 1e9, 100e3, 20};
// 500 kHz steps: each point spans several LO steps.
const PathCase kWideSteps{"FreeRunningWideSteps", 1.05e9, 100e6, 200};
// From 10 Hz in 100 Hz steps: the points at 10 and 110 Hz are shifted and
// have their DC removed.
const PathCase kLowest{"OnDemandFrom10Hz", 1010.0, 2000.0, 20};
// A device far down takes the secondary pass's values.
const PathCase kSecondary{"FreeRunningSecondary", 1.005e9, 10e6, 200, true, {-20.0, -50.0}};

std::string CaseName(const ::testing::TestParamInfo<PathCase>& info) { return info.param.name; }
void PrintTo(const PathCase& path, std::ostream* out) { *out << path.name; }

class TgSweepTest : public EngineFixture {
 protected:
  void TearDown() override {
    engine_.reset();
    EngineFixture::TearDown();
  }

  // The unit, and with `accessory` the accessory behind a thru. An
  // uncalibrated accessory levels by 1 dB per code below -5 dBm, so that
  // its codes give the nominal -30 and -10 dBm.
  void Open(bool accessory) {
    if (accessory) {
      sim::tg::AccessorySetup setup;
      setup.calibration.fill(0x80);
      setup.fullOutputDbm = -5.0;
      tg_ = sim::tg::AttachAccessory(setup).model;
      dut_ = std::make_unique<sim::tg::DutResponse<sim::kq::Tone>>(tg_, 0.0, kFullScaleDbm);
      trackingInput_ = dut_->Input();
    }
    kq::DeviceInterface& link = OpenKQ10({});
    if (accessory) {
      ASSERT_TRUE(link.TG().Connect());
    }
  }

  // The engine as the device sets it up for this span.
  void Build(const PathCase& path) {
    ASSERT_EQ(settings_.SetCenterSpan(path.center, path.span), kqNoError);
    settings_.SetTgSweep(path.points, path.secondary, false);
    const kq::TgSpectrumPlan plan = kq::PlanTgSpectrum(path.span);
    fft_ = std::make_unique<kq::FFT>(plan.rbw, 1, kq::kSampleRateHz, settings_.procUnits, false, false);
    video_ = std::make_unique<kq::VideoProc>(fft_.get(), 1, plan.videoRatio, plan.VideoBlock(fft_->fftSize),
                                             plan.skip256);
    engine_ = std::make_unique<kq::TGSweepEngine>(
        kq::EngineHost{&settings_, fft_.get(), link_.get(), &corrections_, video_.get(), &info_});
    trace_.assign(static_cast<size_t>(info_.sweepLength), 0.0);
  }

  // Sweeps until every one measured since a change has been delivered. On
  // the free-running path the results of up to three loops may predate the
  // change: one published before it, the loop under way, and a loop that
  // stores a reference (it publishes what it measured against the old one).
  void Settle() {
    for (int sweep = 0; sweep < 4; ++sweep) ASSERT_EQ(Sweep(), kqNoError);
  }

  // One whole sweep as the device fetches it: partial calls until the end.
  kqStatus Sweep() {
    kqStatus status = kqNoError;
    for (int stop = 0; stop < info_.sweepLength;) {
      int start = -1;
      status = engine_->GetPartialSweep(trace_.data(), trace_.data(), &start, &stop);
      if (status != kqNoError) return status;
    }
    return status;
  }

  std::shared_ptr<sim::tg::SimulatedTg> tg_;
  std::unique_ptr<sim::tg::DutResponse<sim::kq::Tone>> dut_;
  std::unique_ptr<kq::FFT> fft_;
  std::unique_ptr<kq::VideoProc> video_;
  std::unique_ptr<kq::TGSweepEngine> engine_;
  std::vector<double> trace_;
};

class TgSweepGain : public TgSweepTest, public ::testing::WithParamInterface<PathCase> {};
class TgSweepPaths : public TgSweepTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(TgSweepGain, AfterTheThruADeviceReadsItsGain) {
  Open(true);
  Build(GetParam());
  ASSERT_EQ(Sweep(), kqNoError);
  EXPECT_EQ(engine_->Notify(4), kqInvalidParameterErr);
  ASSERT_EQ(engine_->Notify(3), kqNoError) << "bit 0 wins: the 0 dB thru";
  Settle();
  for (size_t i = 0; i < trace_.size(); ++i) EXPECT_NEAR(trace_[i], 0.0, 0.2) << "thru, point " << i;

  for (const double gain : GetParam().gains) {
    dut_->SetGain(gain);
    Settle();
    for (size_t i = 0; i < trace_.size(); ++i) EXPECT_NEAR(trace_[i], gain, 0.3) << gain << " dB, point " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, TgSweepGain, ::testing::Values(kFast, kSlow, kWideSteps, kLowest, kSecondary),
                         CaseName);

TEST_P(TgSweepPaths, WithoutAnAccessoryTheTraceStaysInTheNoise) {
  Open(false);
  Build(GetParam());
  ASSERT_EQ(Sweep(), kqNoError);
  for (size_t i = 0; i < trace_.size(); ++i) EXPECT_LT(trace_[i], -40.0) << "point " << i;
}

TEST_P(TgSweepPaths, AFailedReadIsReportedFromThenOn) {
  Open(true);
  Build(GetParam());
  ASSERT_EQ(Sweep(), kqNoError);
  Unit().LimitDataBytes(0);
  // A pass whose packets were already on their way may still come whole.
  kqStatus status = kqNoError;
  for (int sweep = 0; sweep < 3 && status == kqNoError; ++sweep) status = Sweep();
  EXPECT_EQ(status, kqUSBCommErr);
  Unit().LimitDataBytes(-1);
  EXPECT_EQ(Sweep(), kqUSBCommErr) << "the failure stays reported";
}

INSTANTIATE_TEST_SUITE_P(Paths, TgSweepPaths, ::testing::Values(kFast, kSlow), CaseName);

// The span picks the path and the points; a start below 250 kHz clears the
// preamplifier whatever the client asked.
TEST_F(TgSweepTest, TheSpanSetsTheGeometryAndThePath) {
  struct Case {
    double center, span;
    int points;
    double step;
    int length;
    bool slow;
    bool preamp;
  };
  const Case cases[] = {
      {1.005e9, 10e6, 200, 50e3, 201, false, true},
      {1e9, 101e3, 100, 1e3, 102, true, true},     // exactly the limit: on demand
      {1e9, 101001.0, 100, 1e3, 102, false, true},  // just above: free-running
      {200e3, 100e3, 20, 5e3, 21, true, false},     // starts at 150 kHz
  };
  Open(false);
  for (const Case& c : cases) {
    ASSERT_EQ(settings_.SetCenterSpan(c.center, c.span), kqNoError);
    settings_.SetTgSweep(c.points, false, true);
    fft_ = std::make_unique<kq::FFT>(c.slow ? 100.0 : 20e3, 1, kq::kSampleRateHz, settings_.procUnits, false, false);
    video_ = std::make_unique<kq::VideoProc>(fft_.get(), 1, 1.0, c.slow ? (fft_->fftSize + 767) / 512 * 512 : 512,
                                             !c.slow);
    engine_ = std::make_unique<kq::TGSweepEngine>(
        kq::EngineHost{&settings_, fft_.get(), link_.get(), &corrections_, video_.get(), &info_});
    EXPECT_EQ(engine_->SlowPath(), c.slow) << c.span;
    EXPECT_EQ(info_.binSize, c.step) << c.span;
    EXPECT_EQ(info_.sweepLength, c.length) << c.span;
    EXPECT_EQ(info_.startFreq, c.center - c.span / 2) << c.span;
    EXPECT_EQ(settings_.tgPreamp, c.preamp) << c.span;
    engine_.reset();
  }
}

// With the preamplifier the secondary reference comes from a 20 dB thru (a
// 20 dB pad stored after the 0 dB thru): then the pad reads -20 dB and a
// device far down reads its gain through the secondary pass.
TEST_F(TgSweepTest, TheTwentyDbThruSetsTheSecondaryReference) {
  Open(true);
  ASSERT_EQ(settings_.SetCenterSpan(kFast.center, kFast.span), kqNoError);
  settings_.SetTgSweep(kFast.points, true, true);
  fft_ = std::make_unique<kq::FFT>(20e3, 1, kq::kSampleRateHz, settings_.procUnits, false, false);
  video_ = std::make_unique<kq::VideoProc>(fft_.get(), 1, 2.0, 512, true);
  engine_ = std::make_unique<kq::TGSweepEngine>(
      kq::EngineHost{&settings_, fft_.get(), link_.get(), &corrections_, video_.get(), &info_});
  trace_.assign(static_cast<size_t>(info_.sweepLength), 0.0);
  ASSERT_TRUE(settings_.tgPreamp);

  Settle();
  ASSERT_EQ(engine_->Notify(1), kqNoError);
  Settle();
  // The pad in place before the store is asked for: a pass already under
  // way must not see the thru.
  dut_->SetGain(-20.0);
  Settle();
  ASSERT_EQ(engine_->Notify(2), kqNoError);
  Settle();
  for (size_t i = 0; i < trace_.size(); ++i) EXPECT_NEAR(trace_[i], -20.0, 0.3) << "pad, point " << i;
  dut_->SetGain(-40.0);
  Settle();
  for (size_t i = 0; i < trace_.size(); ++i) EXPECT_NEAR(trace_[i], -40.0, 0.3) << "-40 dB, point " << i;
}

// On demand a getter waits for the point it asked for; the engine destroyed
// meanwhile releases it and waits until it has left.
TEST_F(TgSweepTest, DestructionReleasesAWaitingGetter) {
  Open(true);
  Unit().LimitDataBytes(0);  // every capture runs into its time-out
  Build(kSlow);
  kq::TGSweepEngine* engine = engine_.get();
  kqStatus status = kqNoError;
  std::thread getter([&] {
    int start = 0;
    int stop = 0;
    status = engine->GetPartialSweep(trace_.data(), trace_.data(), &start, &stop);
  });
  // The worker sets the accessory's first point once the getter has asked.
  const auto asked = [&] { return tg_->OutputAt(0).frequency > 0.0; };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!asked() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_TRUE(asked());
  engine_.reset();
  getter.join();
  EXPECT_TRUE(status == kqNoError || status == kqUSBCommErr) << status;
}

}  // namespace
}  // namespace kq_test
