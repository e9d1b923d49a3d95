// The real-time plan and engine, built directly on a device opened against
// the simulated YQ70 (the configuration gate does not build this mode): the
// plan's geometry and tuning, then a tone placed by the words the unit was
// sent, seen in the right trace point and frame column at its level, in the
// density and persistence frames; the statuses a frame carries.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "sim/yq/signal_source.h"
#include "yq/core/api/device_table.h"
#include "yq/core/device/yq_device.h"
#include "yq/engines/engine_factory.h"
#include "yq/engines/realtime/realtime_engine.h"
#include "yq/engines/realtime/realtime_plan.h"
#include "yq/tests/device/device_fixture.h"
#include "instrument/engines/realtime/realtime_stages.h"

namespace yq_test {
namespace {

constexpr int kHeight = yq::kRealTimeFrameHeight;

class RealTimeTest : public DeviceTest {
 protected:
  void SetUp() override {
    handle_ = OpenUnit();
    ASSERT_GE(handle_, 0);
    Analyzer().SetSampleSource(source_);
    // Powers the unit on and takes the temperature the corrections use.
    ASSERT_EQ(yqConfigure(handle_, yqModeSweeping), yqNoError);
    ASSERT_EQ(yqAbort(handle_), yqNoError);
    device_ = yq::Devices().At(handle_);
    ASSERT_NE(device_, nullptr);
  }

  void TearDown() override {
    engine_.reset();
    DeviceTest::TearDown();
  }

  yq::RealTimePlan Plan(yq::RealTimeSettings& settings) {
    yq::RealTimePlan plan;
    yq::PlanRealTime(settings, {}, device_->Corrections(), device_->FrontEnd(), plan);
    return plan;
  }

  std::shared_ptr<sim::yq::SignalSource> source_ = std::make_shared<sim::yq::SignalSource>();
  int handle_ = -1;
  yq::Device* device_ = nullptr;
  std::unique_ptr<yq::RealTimeEngine> engine_;
};

TEST_F(RealTimeTest, PlanGeometryAndTuning) {
  struct Case {
    double centre, span, rbw;
    YqWindowType window;
    int fftSize, windowLength, binsPerPoint, frameWidth, startBin;
    double tuned, startFreq;
  };
  const Case cases[] = {
      // The defaults: 5333 bins in the span, eight to a column.
      {1e9, 40e6, 30000.0, yqWindowNuttall, 8192, 4138, 8, 666, 1384, 1000.32e6, 979.98e6},
      // Below 26.8 MHz the lowest band; the start is not held at 0 Hz.
      {10e6, 20e6, 100e3, yqWindowNuttall, 2048, 1240, 1, 669, 703, 9.6e6, -30e3},
      {1e9, 200e3, 1e6, yqWindowFlatTop, 256, 230, 1, 3, 126, 1000.32e6, 999.84e6},
      // 1021 bins still one to a column, 1022 two.
      {1e9, 1021 * 7500.0, 30000.0, yqWindowNuttall, 8192, 4138, 1, 1023, 3542, 1000.32e6, 996.165e6},
      {1e9, 1022 * 7500.0, 30000.0, yqWindowNuttall, 8192, 4138, 2, 512, 3542, 1000.32e6, 996.165e6},
      // An RBW outside 2 kHz .. 1 MHz is planned at the nearer end.
      {1e9, 200e3, 5e6, yqWindowFlatTop, 256, 230, 1, 3, 126, 1000.32e6, 999.84e6},
      {1e9, 40e6, 100.0, yqWindowNuttall, 65536, 62090, 64, 666, 11072, 1000.32e6, 979.98e6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.centre << " Hz, span " << c.span << ", RBW " << c.rbw);
    yq::RealTimeSettings s;
    s.centerFreq = c.centre;
    s.span = c.span;
    s.rbw = c.rbw;
    s.window = c.window;
    const yq::RealTimePlan plan = Plan(s);
    EXPECT_EQ(plan.setup.fftSize, c.fftSize);
    EXPECT_EQ(plan.windowLength, c.windowLength);
    EXPECT_EQ(plan.setup.zeroPad, c.fftSize - c.windowLength);
    EXPECT_EQ(plan.setup.binsPerColumn, c.binsPerPoint);
    EXPECT_EQ(s.frameWidth, c.frameWidth);
    EXPECT_EQ(s.sweepSize, c.frameWidth * c.binsPerPoint);
    EXPECT_EQ(s.frameHeight, kHeight);
    EXPECT_EQ(plan.setup.startBin, c.startBin);
    EXPECT_EQ(plan.setup.startColumn * c.binsPerPoint, c.startBin);
    EXPECT_DOUBLE_EQ(plan.patch.tunedFreq, c.tuned);
    EXPECT_NEAR(s.actualStartFreq, c.startFreq, 1e-3);
    EXPECT_DOUBLE_EQ(s.binSize, 61.44e6 / c.fftSize);
    EXPECT_DOUBLE_EQ(s.actualRBW, s.windowBandwidth * 61.44e6 / c.windowLength);
    EXPECT_DOUBLE_EQ(s.poi, c.fftSize * 1.5 / 61.44e6);
    // Every trace point lies inside the transform.
    EXPECT_GE(plan.setup.startBin, 0);
    EXPECT_LE(plan.setup.startBin + s.sweepSize, c.fftSize);
    EXPECT_EQ(plan.fetch.GetXferCount(0), 127u);
    EXPECT_EQ(plan.fetch.GetAuxPacketCount(0), 1u);
  }
  yq::RealTimeSettings defaults;
  Plan(defaults);
  EXPECT_NEAR(defaults.actualRBW, 30010.277, 1e-3);
  EXPECT_NEAR(defaults.poi, 200e-6, 1e-12);
}

// Reads frames until `done` says so or `limit` frames were read; the frames
// are consecutive and in time order, and every status is good or a
// host-overrun warning (the unit is not paced: the host may fall behind).
template <typename Done>
void ReadFrames(yq::RealTimeEngine& engine, yq::RealTimeFrame& frame, int limit, Done done) {
  int previous = -1;
  int64_t previousTime = 0;
  for (int i = 0; i < limit; ++i) {
    const YqStatus status = engine.GetFrame(frame);
    ASSERT_TRUE(status == yqNoError || status == yqCPULimited) << status;
    if (previous >= 0 && status == yqNoError) {
      EXPECT_EQ(frame.frameCount, previous + 1);
    }
    EXPECT_GE(frame.timeStamp, previousTime);
    previous = frame.frameCount;
    previousTime = frame.timeStamp;
    if (done()) return;
  }
  ADD_FAILURE() << "not within " << limit << " frames";
}

TEST_F(RealTimeTest, ToneInItsColumnWithDensityAndPersistence) {
  constexpr double kTone = 1005e6;  // 624 bins above the tuned 1000.32 MHz: on a bin
  constexpr double kLevel = -20.0;
  source_->SetTones({{kTone, kLevel}});
  source_->SetNoise(-90.0);
  yq::RealTimeSettings s;  // 1 GHz, 40 MHz span, 30 kHz RBW, min/max, dBm 0..-100
  ASSERT_EQ(yq::BuildRealTimeEngine(*device_, {}, s, engine_), yqNoError);
  EXPECT_EQ(engine_->FFTsPerFrame(), 500);
  EXPECT_EQ(engine_->FFTsPerWake(), 125);

  const int width = s.frameWidth;
  std::vector<float> color(static_cast<size_t>(width) * kHeight), alpha(color.size());
  std::vector<float> minTrace(static_cast<size_t>(s.sweepSize)), maxTrace(minTrace.size());
  yq::RealTimeFrame frame{color.data(), alpha.data(), minTrace.data(), maxTrace.data()};

  const int point = static_cast<int>(std::lround((kTone - s.actualStartFreq) / s.binSize));
  const int column = point / (s.sweepSize / width);
  // Rows count up from the bottom of the range (refLevel - range) at 2.55 a dB.
  const int row = static_cast<int>((kLevel + 100.0) * 2.55);
  ReadFrames(*engine_, frame, 20, [&] { return frame.frameCount >= 3; });

  EXPECT_EQ(std::max_element(maxTrace.begin(), maxTrace.end()) - maxTrace.begin(), point);
  EXPECT_NEAR(maxTrace[static_cast<size_t>(point)], kLevel, 0.5);
  EXPECT_NEAR(minTrace[static_cast<size_t>(point)], kLevel, 0.5) << "a steady tone";
  EXPECT_LT(maxTrace[static_cast<size_t>(point + 40)], kLevel - 40.0);

  // The tone's column: its highest hit row is the tone's (its other points
  // lie in the window's main lobe, lower), hit in this frame; a row far
  // above holds nothing, nor does the tone's row in a column far off.
  auto cellOf = [&](int r, int c) { return static_cast<size_t>(r) * width + c; };
  int highest = kHeight - 1;
  while (highest > 0 && color[cellOf(highest, column)] == 0.0f) --highest;
  EXPECT_NEAR(highest, row, 1);
  EXPECT_EQ(alpha[cellOf(highest, column)], 1.0f);
  EXPECT_EQ(color[cellOf(row + 20, column)], 0.0f);
  EXPECT_EQ(color[cellOf(highest, column + 40)], 0.0f);
  EXPECT_EQ(alpha[cellOf(highest, column + 40)], 0.0f);

  // The tone goes: its cell decays by 0.92 a frame while the window holds it.
  source_->SetTones({});
  const size_t cell = cellOf(highest, column);
  ReadFrames(*engine_, frame, 40, [&] { return alpha[cell] < 1.0f; });
  float last = alpha[cell];
  int lastCount = frame.frameCount;
  for (int i = 0; i < 3; ++i) {
    ASSERT_GE(engine_->GetFrame(frame), yqNoError);
    if (frame.frameCount == lastCount + 1) {
      EXPECT_NEAR(alpha[cell], last * 0.92f, 1e-6f);
    }
    last = alpha[cell];
    lastCount = frame.frameCount;
  }

  // No buffers: the frame is still taken, counted and timed.
  yq::RealTimeFrame bare;
  ASSERT_GE(engine_->GetFrame(bare), yqNoError);
  EXPECT_GT(bare.frameCount, lastCount);
  EXPECT_GT(bare.timeStamp, 0);
}

TEST_F(RealTimeTest, UnitDataLossIsReportedUntilItStops) {
  yq::RealTimeSettings s;
  s.span = 200e3;
  s.rbw = 1e6;
  ASSERT_EQ(yq::BuildRealTimeEngine(*device_, {}, s, engine_), yqNoError);
  yq::RealTimeFrame frame;
  Analyzer().SetFaults({.dataLost = true});
  YqStatus status = yqNoError;
  for (int i = 0; i < 40 && status != yqUncalData; ++i) status = engine_->GetFrame(frame);
  EXPECT_EQ(status, yqUncalData);
  Analyzer().SetFaults({});
  // Once the blocks sent before the change have passed the rings (a dozen
  // frames at most), the warning stops.
  int clean = 0;
  for (int i = 0; i < 80 && clean < 12; ++i) {
    status = engine_->GetFrame(frame);
    ASSERT_GE(status, yqNoError);
    clean = status == yqUncalData ? 0 : clean + 1;
  }
  EXPECT_EQ(clean, 12);
}

// The frame status's order and its one report per warning, on the device's
// own state (no warnings from the unit, a good transport).
TEST_F(RealTimeTest, FrameStatusOrderAndEachWarningOnce) {
  struct Case {
    bool overflow, lost, overrun;
    YqStatus expected;
  };
  const Case cases[] = {
      {false, false, false, yqNoError},   {true, false, false, yqADCOverflow},
      {false, false, true, yqCPULimited}, {true, false, true, yqCPULimited},
      {false, true, true, yqUncalData},   {true, true, true, yqUncalData},
  };
  for (const Case& c : cases) {
    instrument::RealTimeWarnings w;
    w.adcOverflow = c.overflow;
    w.unitDataLoss = c.lost;
    w.hostOverrun = c.overrun;
    EXPECT_EQ(yq::RealTimePolicy::FrameStatus(*device_, device_->Transport(), w), c.expected);
    EXPECT_EQ(yq::RealTimePolicy::FrameStatus(*device_, device_->Transport(), w), yqNoError) << "cleared";
  }
}

// The full-scale setting converts nothing: the traces stay in power and,
// with no scale to map onto, every hit counts in row 0.
TEST(RealTimeFrameBuilderTest, FullScaleKeepsPowerAndCountsInRowZero) {
  instrument::RealTimeFrameParams params;
  params.units = instrument::RealTimeFrameParams::Units::kPower;
  params.points = 2;
  params.frameWidth = 2;
  params.fftsPerFrame = 2;
  params.levelOffset = 7.0f;
  instrument::RealTimeFrameBuilder builder(params);
  const float first[] = {1e-3f, 1e-6f};
  const float second[] = {2e-3f, 1e-6f};
  EXPECT_FALSE(builder.Add(first));
  EXPECT_TRUE(builder.Add(second));
  std::vector<float> minTrace(2), maxTrace(2), persistence(2 * kHeight), previousPersistence(2 * kHeight);
  std::vector<int32_t> density(2 * kHeight), previousDensity(2 * kHeight);
  builder.Finish({minTrace.data(), maxTrace.data(), density.data(), persistence.data()},
                 {previousDensity.data(), previousPersistence.data()});
  EXPECT_EQ(minTrace, (std::vector<float>{1e-3f, 1e-6f}));
  EXPECT_EQ(maxTrace, (std::vector<float>{2e-3f, 1e-6f}));
  std::vector<float> shown(2);
  builder.ToDisplayUnits(maxTrace.data(), shown.data());
  EXPECT_EQ(shown, maxTrace);
  EXPECT_EQ(density[0], 2);
  EXPECT_EQ(density[kHeight], 2);
  EXPECT_EQ(std::count(density.begin(), density.end(), 0), 2 * kHeight - 2);
}

}  // namespace
}  // namespace yq_test
