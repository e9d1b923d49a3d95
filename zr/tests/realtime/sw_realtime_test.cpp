// The software real-time engine: its I/Q ring and processing stages driven
// directly, then the whole engine against a simulated ZR80A streaming a tone.

#include "zr/engines/realtime/sw_realtime_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

#include "sim/zr/iq_stream_synth.h"
#include "zr/engines/realtime/realtime_plan.h"
#include "instrument/engines/realtime/realtime_stages.h"
#include "zr/tests/realtime/realtime_test_host.h"

namespace zr_test {

using namespace zr;

namespace {


constexpr int kRingBlock = instrument::RealTimeIQRing::kBlockSamples;

// ------------------------------------------------------------------ ring

TEST(RealTimeIQRingTest, RefusesBlocksThatWouldOverwriteUnreadSamples) {
  // Blocks copied in, or filled in place.
  for (bool inPlace : {false, true}) {
    instrument::RealTimeIQRing ring;
    std::vector<Cplx16s> block(kRingBlock);
    const auto store = [&](int16_t value) {
      if (!inPlace) {
        std::fill(block.begin(), block.end(), Cplx16s{value, 0});
        return ring.Store(block.data());
      }
      Cplx16s* next = ring.NextBlock();
      if (next == nullptr) return false;
      std::fill(next, next + kRingBlock, Cplx16s{value, 0});
      ring.Written();
      return true;
    };
    for (int16_t b = 1; b <= instrument::RealTimeIQRing::kBlocks; ++b) ASSERT_TRUE(store(b)) << b;
    EXPECT_FALSE(store(99)) << "a 21st block would land on block 1's samples";
    EXPECT_EQ(ring.Available(), instrument::RealTimeIQRing::kSamples);
    ring.Consume(kRingBlock / 2);
    EXPECT_FALSE(store(99)) << "half a block read is not room for a block";
    ring.Consume(kRingBlock / 2);
    EXPECT_TRUE(store(21));

    // Read on to four samples before the end: a window runs on into the copy
    // of block 0, which now holds block 21.
    ring.Consume(instrument::RealTimeIQRing::kSamples - kRingBlock - 4);
    const Cplx16s* window = ring.Window();
    EXPECT_EQ(window[3].re, 20) << inPlace;
    EXPECT_EQ(window[4].re, 21) << inPlace;
  }
}

// ----------------------------------------------------------------- stages

ZrRealTimeSettings SmallSettings(int width, int binsPerColumn, ZrDetector detector) {
  ZrRealTimeSettings s{};
  SetDefaults(s);
  s.detector = detector;
  s.frameWidth = width;
  s.frameHeight = 256;
  s.sweepSize = width * binsPerColumn;
  return s;
}

TEST(RealTimeStagesTest, SpectrumKeepsTheTracePointsOfTheHalfSwappedSpectrum) {
  // N 1024, trace points from half-swapped bin 500: natural bins 1012..1023, 0..
  instrument::RealTimeSetup setup;
  setup.fftSize = 1024;
  setup.startBin = 500;
  // The converter's offset is taken off before the window: the tone reads the
  // same on a unit that adds one.
  for (int offset : {0, 576}) {
    instrument::RealTimeSpectrum spectrum(DSP::SpectrumWinNuttall, setup, 30, offset);
    for (int point : {0, 11, 12, 29}) {
      const int bin = (setup.startBin + point + 512) % 1024;  // natural order
      std::vector<Cplx16s> tone(1024);
      for (int i = 0; i < 1024; ++i) {
        const double phase = 2 * std::numbers::pi * bin * i / 1024.0;
        tone[i] = {static_cast<int16_t>(std::lround(16384 * std::cos(phase)) + offset),
                   static_cast<int16_t>(std::lround(16384 * std::sin(phase)) + offset)};
      }
      std::vector<float> power(30);
      spectrum.Compute(tone.data(), power.data());
      EXPECT_EQ(std::max_element(power.begin(), power.end()) - power.begin(), point) << offset;
      EXPECT_NEAR(power[point], 0.25f, 0.001f) << "the window's mean is 1; offset " << offset;
    }
  }
}

TEST(RealTimeStagesTest, FrameCountsEverySpectrumAndKeepsTheTraces) {
  // Two points per column, 3 spectra per frame, log scale 0..-100 dBm.
  instrument::RealTimeSetup setup;
  setup.fftSize = 64;
  setup.binsPerColumn = 2;
  PatchSetup patch;
  for (ZrDetector detector : {zrDetectorMinMax, zrDetectorAverage}) {
    const ZrRealTimeSettings s = SmallSettings(2, 2, detector);
    instrument::RealTimeFrameParams params = FrameParams(s, setup, patch);
    params.fftsPerFrame = 3;
    instrument::RealTimeFrameBuilder builder(params);
    // Point 0 at -50, -40, -60 dBm (0 dB level offset); the others silent.
    const float levels[] = {1e-5f, 1e-4f, 1e-6f};
    for (int k = 0; k < 3; ++k) {
      const float power[4] = {levels[k], 0, 0, 0};
      EXPECT_EQ(builder.Add(power), k == 2);
    }
    std::vector<float> minTrace(4), maxTrace(4), persistence(512), previousPersistence(512);
    std::vector<int32_t> density(512), previousDensity(512);
    builder.Finish({minTrace.data(), maxTrace.data(), density.data(), persistence.data()},
                   {previousDensity.data(), previousPersistence.data()});
    if (detector == zrDetectorMinMax) {
      EXPECT_FLOAT_EQ(minTrace[0], 1e-6f);
      EXPECT_FLOAT_EQ(maxTrace[0], 1e-4f);
    } else {
      EXPECT_FLOAT_EQ(maxTrace[0], 37e-6f);
      EXPECT_FLOAT_EQ(minTrace[0], 37e-6f);
    }
    // Rows: (level + 100) x 2.55 -> 127, 153, 102; the silent points sit on row 0.
    EXPECT_EQ(density[127], 1);
    EXPECT_EQ(density[153], 1);
    EXPECT_EQ(density[102], 1);
    EXPECT_EQ(density[0], 3);
    EXPECT_EQ(density[256], 6) << "column 1: two silent points, three spectra";
    EXPECT_EQ(persistence[127], 1.0f);
    EXPECT_FLOAT_EQ(builder.DensityScale(), 1.0f / (2 * 3 * 40));
  }
}

// ----------------------------------------------------------------- engine

constexpr double kSwToneDbm = -30.0;
// For the tests whose behaviour does not depend on the frame's size: with N
// 4096, 84 columns of one point, so that the 40 frame slots the engine fills
// at its start, and every frame, stay small.
constexpr double kNarrowSpan = 1e6;

class RealTimeSWTest : public SimulatedUnitTest {
 protected:
  void SetUp() override {
    SimulatedUnitTest::SetUp();
    SetDefaults(settings_);
    settings_.center = 1e9;
    settings_.span = 20e6;
    settings_.rbw = 30e3;  // N 4096, 2 points per column, 820 columns
  }
  void TearDown() override {
    host_->AllowAllAuxBlocks();
    engine_.reset();
    SimulatedUnitTest::TearDown();
  }
  // Plans, puts a tone on trace point `point`, starts the engine.
  void Start(int point) {
    plan_ = PlanSWRealTime(host_->PlanRecord(), settings_);
    Analyzer().SetScene(
        {{{settings_.actualStartFreq + point * settings_.binSize, kSwToneDbm}}, -165.0});
    engine_ = std::make_unique<SWRealTimeEngine>(*host_, host_->Transport(), plan_.start,
                                                 plan_.fetch, settings_, plan_.setup, plan_.patch);
  }
  float Reading(double dbm) const {
    return static_cast<float>(dbm - sim::zr::IQStreamSynth::kFullScaleDbm +
                              plan_.patch.levelOffset);
  }

  ZrRealTimeSettings settings_{};
  SWRealTimePlan plan_;
  std::unique_ptr<SWRealTimeEngine> engine_;
};

TEST_F(RealTimeSWTest, ToneShowsInItsColumnInFramesOfAThirtiethOfASecond) {
  constexpr int kPoint = 1230;
  Start(kPoint);
  // 2 x 50e6 / 4096 spectra per second, 813 per frame: 33.3 ms of signal.
  EXPECT_EQ(engine_->FFTsPerFrame(), 813);
  EXPECT_NEAR(engine_->FFTsPerFrame() * 2048 / 50e6, 1.0 / 30, 1e-4);

  Frame f(settings_);
  for (int i = 0; i < 3; ++i) {
    // The unit streams faster than real time: the engine may report loss.
    ASSERT_GE(f.Get(*engine_), zrNoError);
    EXPECT_EQ(f.number, i);
  }
  const auto peak = std::max_element(f.maxTrace.begin(), f.maxTrace.end());
  EXPECT_EQ(peak - f.maxTrace.begin(), kPoint);
  EXPECT_NEAR(*peak, Reading(kSwToneDbm), 0.5);

  const int width = settings_.frameWidth;
  const int column = kPoint / plan_.setup.binsPerColumn;
  const int row = static_cast<int>((Reading(kSwToneDbm) + 100.0) * 2.55);
  EXPECT_EQ(f.persistence[row * width + column], 1.0f);
  // The tone's point hit its row in every spectrum of the three frames: 3 x
  // 813 hits over 2 points x 813 spectra x 40 frames.
  EXPECT_NEAR(f.density[row * width + column], 3.0f / 80, 0.1f / 80);
}

TEST_F(RealTimeSWTest, AverageDetectorAndLinearScaleGiveEqualTracesInMillivolts) {
  settings_.detector = zrDetectorAverage;
  settings_.scale = zrScaleLin;
  settings_.span = kNarrowSpan;
  Start(40);
  Frame f(settings_);
  ASSERT_GE(f.Get(*engine_), zrNoError);
  EXPECT_EQ(f.minTrace, f.maxTrace);
  const auto peak = std::max_element(f.maxTrace.begin(), f.maxTrace.end());
  EXPECT_EQ(peak - f.maxTrace.begin(), 40);
  EXPECT_NEAR(20 * std::log10(*peak / 223.6), Reading(kSwToneDbm), 0.5);
}

TEST_F(RealTimeSWTest, ReaderFarBehindGoesOnFromTheOldestFrameHeldInOrder) {
  settings_.span = kNarrowSpan;
  Start(40);
  Frame f(settings_);
  ASSERT_GE(f.Get(*engine_), zrNoError);
  // Let the ring of 40 slots lap the reader.
  constexpr int kHeld = SWRealTimeEngine::kSlots - 1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (engine_->FramesCompleted() < kHeld + 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GE(engine_->FramesCompleted(), kHeld + 3);
  // Every frame still held, oldest first.
  int32_t previous = f.number;
  for (int i = 0; i < kHeld; ++i) {
    ASSERT_GE(f.Get(*engine_), zrNoError);
    EXPECT_GT(f.number, previous) << "read " << i << ": a frame repeated or out of order";
    previous = f.number;
  }
}

TEST_F(RealTimeSWTest, CallerWaitingWhileTheEngineStopsGetsAnErrorNotAFrame) {
  // The stream stops at the first aux block, so no frame comes, and the
  // engine cannot finish stopping (its transfer thread held there) before
  // the caller has returned: whenever the caller enters, the engine is alive.
  host_->AllowAuxBlocks(0);
  settings_.span = kNarrowSpan;
  Start(40);
  ZrStatus status = zrNoError;
  Frame f(settings_);
  RealTimeEngineInterface* engine = engine_.get();
  std::thread caller([&] { status = f.Get(*engine); });
  // Most likely the caller waits by now; it must leave either way.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::thread stopper([&] { engine_.reset(); });
  caller.join();
  host_->AllowAllAuxBlocks();
  stopper.join();
  EXPECT_EQ(status, zrInvalidConfigurationErr);
  EXPECT_EQ(f.number, -1) << "nothing written";
}

}  // namespace

}  // namespace zr_test
