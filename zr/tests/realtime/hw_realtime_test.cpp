// The hardware real-time engine against a simulated ZR80A whose real-time
// processor computes the frames: the three dropped blocks and the frame
// numbering, a tone in the traces and images, the status order, and the
// bounded waits of a stopping engine and of a silent unit.

#include "zr/engines/realtime/hw_realtime_engine.h"

#include <gtest/gtest.h>
#include <libusb-1.0/libusb.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "sim/zr/iq_stream_synth.h"
#include "zr/engines/realtime/realtime_plan.h"
#include "zr/tests/realtime/realtime_test_host.h"

namespace zr_test {

using namespace zr;

namespace {


constexpr double kToneHz = 1.02e9;
constexpr double kHwToneDbm = -30.0;

class RealTimeHWTest : public SimulatedUnitTest {
 protected:
  void SetUp() override {
    SimulatedUnitTest::SetUp();
    Analyzer().SetScene({{{kToneHz, kHwToneDbm}}, -165.0});
    SetDefaults(settings_);
    // The LO lands at 1093.75 MHz: on the 39.0625 MHz grid, where the
    // simulator's LO decoder looks for it.
    settings_.center = 1028.125e6;
    settings_.span = 100e6;
    settings_.rbw = 100e3;  // N 8192, 8 bins per column
  }
  void TearDown() override {
    host_->AllowAllAuxBlocks();
    engine_.reset();
    SimulatedUnitTest::TearDown();
  }
  // What the engine reads for a tone: the simulated converter puts its
  // level below full scale, the calibration adds its level offset.
  float Reading(double dbm) const {
    return static_cast<float>(dbm - sim::zr::IQStreamSynth::kFullScaleDbm + plan_.levelOffset);
  }
  void Start() {
    plan_ = PlanHWRealTime(host_->PlanRecord(), settings_);
    engine_ =
        std::make_unique<HWRealTimeEngine>(*host_, host_->Transport(), plan_.start, plan_.fetch,
                                           settings_, plan_.setup, plan_.levelOffset);
  }

  ZrRealTimeSettings settings_{};
  HWRealTimePlan plan_;
  std::unique_ptr<HWRealTimeEngine> engine_;
};

TEST_F(RealTimeHWTest, DropsTheFirstThreeBlocksAndNumbersFramesFromZero) {
  host_->AllowAuxBlocks(5);
  Start();
  std::vector<int64_t> times;
  for (int i = 0; i < 5; ++i) {
    Frame f(settings_);
    ASSERT_EQ(f.Get(*engine_), zrNoError);
    EXPECT_EQ(f.number, i);
    times.push_back(f.time);
  }
  // Consecutive blocks, each 1017 x 8192 ticks of 4 ns (F / 2 FFTs of N new
  // samples) plus the fetch packet's waits.
  for (int i = 1; i < 5; ++i) {
    EXPECT_NEAR(times[i] - times[i - 1], 1017 * 8192 * 4, 100000) << i;
  }
  host_->AllowAllAuxBlocks();
  engine_.reset();
  // Every block the unit made was dropped (3), made a frame, or was still in
  // flight when the engine stopped (4).
  EXPECT_EQ(Analyzer().RealTimeFrames(), static_cast<uint64_t>(host_->AuxBlocksHandled()) + 3 + 4);
}

TEST_F(RealTimeHWTest, ToneShowsInTracesAndImagesAtItsFrequencyAndLevel) {
  for (ZrDetector detector : {zrDetectorMinMax, zrDetectorAverage}) {
    settings_.detector = detector;
    host_->AllowAuxBlocks(host_->AuxBlocksHandled() + 1);  // the first frame only
    Start();
    Frame f(settings_);
    ASSERT_EQ(f.Get(*engine_), zrNoError);
    host_->AllowAllAuxBlocks();
    engine_.reset();

    const int bin =
        static_cast<int>(std::lround((kToneHz - settings_.actualStartFreq) / settings_.binSize));
    ASSERT_GE(bin, 0);
    ASSERT_LT(bin, settings_.sweepSize);
    const auto peak = std::max_element(f.maxTrace.begin(), f.maxTrace.end());
    EXPECT_EQ(peak - f.maxTrace.begin(), bin) << detector;
    EXPECT_NEAR(*peak, Reading(kHwToneDbm), 0.05) << detector;
    EXPECT_FLOAT_EQ(f.minTrace[bin], f.maxTrace[bin]) << "the simulated tone is steady";

    // Image rows span 100 dB below 0 dBm.
    const int column = bin / plan_.setup.binsPerColumn;
    const int row = static_cast<int>((Reading(kHwToneDbm) + 100.0) * 2.55);
    const int width = settings_.frameWidth;
    EXPECT_EQ(f.persistence[row * width + column], 1.0f) << detector;
    EXPECT_EQ(f.persistence[row * width + column + 1], 0.0f) << detector;
    // One bin of the column's eight hit that row on every FFT: 1 / (8 x 40).
    EXPECT_EQ(plan_.setup.binsPerColumn, 8);
    EXPECT_FLOAT_EQ(f.density[row * width + column], 1.0f / 320) << detector;
  }
}

TEST_F(RealTimeHWTest, LinearScaleGivesMillivoltTracesAndNoDensity) {
  settings_.scale = zrScaleLin;
  host_->AllowAuxBlocks(1);
  Start();
  Frame f(settings_);
  ASSERT_EQ(f.Get(*engine_), zrNoError);
  host_->AllowAllAuxBlocks();
  engine_.reset();
  const float peakMv = *std::max_element(f.maxTrace.begin(), f.maxTrace.end());
  EXPECT_NEAR(20 * std::log10(peakMv / 223.607), Reading(kHwToneDbm), 0.05);
  EXPECT_TRUE(std::all_of(f.density.begin(), f.density.end(), [](float v) { return v == 0.0f; }));
}

TEST_F(RealTimeHWTest, FailedTransferAndLostStepAreReportedWhileFramesKeepComing) {
  // The unit sends as fast as the bus moves: frames may come with a data
  // loss warning when the engine falls behind, never with an error.
  Start();
  Frame f(settings_);
  ASSERT_GE(f.Get(*engine_), zrNoError);
  Analyzer().SetFaults({.badAuxMagic = true});
  ZrStatus status = zrNoError;
  for (int i = 0; i < 50 && status != zrSyncErr; ++i) status = f.Get(*engine_);
  EXPECT_EQ(status, zrSyncErr);

  sim::usb::Bus::InjectFault(Unit(), 0x81, sim::usb::Fault::EndWithStatus(LIBUSB_TRANSFER_ERROR));
  for (int i = 0; i < 50 && status != zrConnectionLostErr; ++i) status = f.Get(*engine_);
  EXPECT_EQ(status, zrConnectionLostErr);
  const int32_t number = f.number;
  EXPECT_EQ(f.Get(*engine_), zrConnectionLostErr) << "the transport's status stays first";
  EXPECT_GT(f.number, number) << "frames still come";
}

TEST_F(RealTimeHWTest, WarningsAreReportedOnceInTheirOrder) {
  std::atomic<bool> adc{false};
  std::atomic<bool> loss{false};
  struct Case {
    bool adc;
    bool loss;
    ZrStatus expected;
  };
  const Case cases[] = {{false, false, zrNoError},
                        {true, false, zrAdcOverflow},
                        {false, true, zrUncalData},
                        {true, true, zrUncalData}};
  for (const Case& c : cases) {
    adc = c.adc;
    loss = c.loss;
    EXPECT_EQ(RealTimeFrameStatus(*host_, host_->Transport(), adc, loss), c.expected);
    EXPECT_EQ(RealTimeFrameStatus(*host_, host_->Transport(), adc, loss), zrNoError)
        << "flags are cleared";
  }
}

TEST_F(RealTimeHWTest, CallerWaitingWhileTheEngineStopsGetsAnErrorNotAFrame) {
  // The transfer thread holds its first stored block, so no frame comes, and
  // the engine cannot finish stopping before the caller has returned.
  host_->AllowAuxBlocks(0);
  Start();
  ZrStatus status = zrNoError;
  Frame f(settings_);
  RealTimeEngineInterface* engine = engine_.get();
  std::thread caller([&] { status = f.Get(*engine); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::thread stopper([&] { engine_.reset(); });
  caller.join();
  EXPECT_EQ(status, zrInvalidConfigurationErr);
  EXPECT_EQ(f.number, -1) << "nothing written";
  host_->AllowAllAuxBlocks();
  stopper.join();
}

TEST_F(RealTimeHWTest, SilentUnitEndsTheWaitWithTheTransportsStatus) {
  Analyzer().SetFaults({.stopsAnswering = true});
  Start();
  Frame f(settings_);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(f.Get(*engine_), zrConnectionLostErr);
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::seconds(instrument::kRealTimeFrameWaitMs / 1000 + 2));
}

}  // namespace

}  // namespace zr_test
