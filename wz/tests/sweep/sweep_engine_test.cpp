// The sweep engines on rows of synthetic samples: levels and bins of a tone,
// mirrored bands, the noise-reject and residual finishers, a stop that
// wakes a caller waiting for its sweep, and the narrow-RBW engine's ring
// overflowing.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "wz/core/data/data_block.h"
#include "wz/engines/sweep/sweep_engine_models.h"
#include "wz/engines/narrow_sweep/narrow_sweep_engine.h"

namespace wz_test {
using namespace wz;
namespace {

constexpr int kFft = 1024;
constexpr int kQ = kFft / 4;
constexpr int kW = kFft / 8;
constexpr int kBlocksPerStep = 8;  // two steps a transfer pair

// A sweep of `steps` steps of 8 blocks with a 1024-point flat-top FFT.
SweepInfo Plan(int steps, int sweepBand = 1) {
  SweepInfo info;
  info.fftSize = kFft;
  info.zeroFillCount = 0;
  info.blocksPerStep = kBlocksPerStep;
  info.samplesPerStep = kBlocksPerStep * kSamplesPerBlock;
  info.stepCount = steps;
  info.sweepLength = steps * kQ;
  info.sweepBand = sweepBand;
  for (int s = 0; s < steps; ++s) info.patches.Append({kQ, sweepBand, 0, 0.0, 0.0, 0});
  return info;
}

Settings50C FlatTop(int units = kUnitsPower, int detector = 1, bool rejection = false) {
  Settings50C settings;
  settings.rbwShape = 1;
  settings.rbw = 300e3;
  settings.vbw = 300e3;
  settings.videoUnits = units;
  settings.detector = detector;
  settings.logScale = true;
  settings.rejection = rejection;
  return settings;
}

struct ToneAt {
  double fftBin;     // may lie between bins
  double amplitude;  // fraction of full scale
};

// One row of samples: the tones plus a small deterministic noise floor.
void FillRow(int16_t* row, const std::vector<ToneAt>& tones, int count = kBlocksPerStep * kSamplesPerBlock) {
  uint32_t state = 12345;
  for (int i = 0; i < count; ++i) {
    double v = 0.0;
    for (const ToneAt& t : tones) v += t.amplitude * std::cos(2 * std::numbers::pi * t.fftBin / kFft * i);
    state = state * 1664525u + 1013904223u;
    v += ((state >> 16) % 5 - 2.0) / 32768.0;
    row[i] = static_cast<int16_t>(std::lround(v * 32767.0));
  }
}

// Stores rows of tones, two a transfer pair.
void StoreRows(SweepEngine& engine, const std::vector<std::vector<ToneAt>>& rows) {
  std::vector<int16_t> pair(kSamplesPerPair);
  int block = 0;
  for (size_t r = 0; r < rows.size(); r += 2) {
    FillRow(pair.data(), rows[r]);
    FillRow(pair.data() + kBlocksPerStep * kSamplesPerBlock, r + 1 < rows.size() ? rows[r + 1] : rows[r]);
    block = engine.Store(pair.data(), kBlocksPerStep, block);
  }
}

double ToneDb(double amplitude) { return 20 * std::log10(amplitude) - 20 * std::log10(2.0); }

std::vector<double> NoCorrections(int steps) { return std::vector<double>(static_cast<size_t>(steps * kQ), 0.0); }

TEST(SweepEngine, ToneReadsItsLevelAtItsBinInEveryUnitAndDetector) {
  struct Case {
    int units;
    int detector;
    bool logScale = true;  // else millivolts
  };
  for (const Case c : {Case{kUnitsPower, 1}, Case{kUnitsPower, 0}, Case{kUnitsLog, 1}, Case{kUnitsVoltage, 0},
                       Case{kUnitsBypass, 1}, Case{kUnitsPower, 0, false}, Case{kUnitsLog, 1, false},
                       Case{kUnitsVoltage, 1, false}}) {
    SCOPED_TRACE(testing::Message() << "units " << c.units << " detector " << c.detector << " log " << c.logScale);
    const SweepInfo info = Plan(2);
    Settings50C settings = FlatTop(c.units, c.detector);
    settings.logScale = c.logScale;
    SweepEngine50C engine(&info, &settings);
    // Between two bins, where a flat-top window loses almost nothing.
    StoreRows(engine, {{{kW + 40.5, 0.25}}, {{kW + 100.0, 0.5}}});
    std::vector<double> min(2 * kQ);
    std::vector<double> max(2 * kQ);
    // Corrections add in dB and multiply otherwise.
    const std::vector<double> corrections(2 * kQ, c.logScale ? 0.0 : 1.0);
    ASSERT_EQ(engine.GetSweep(min.data(), max.data(), corrections), wzNoError);
    const auto peak = [&](int row) {
      return std::max_element(max.begin() + row * kQ, max.begin() + (row + 1) * kQ) - (max.begin() + row * kQ);
    };
    // 0.05 dB either way; a millivolt reading is 223.6 mV at 0 dBm.
    const auto expectLevel = [&](double value, double amplitude) {
      if (c.logScale) {
        EXPECT_NEAR(value, ToneDb(amplitude), 0.05);
      } else {
        EXPECT_NEAR(20 * std::log10(value / 223.6), ToneDb(amplitude), 0.05);
      }
    };
    EXPECT_NEAR(peak(0), 40.5, 0.6);
    EXPECT_EQ(peak(1), 100);
    expectLevel(max[100 + kQ], 0.5);
    expectLevel(min[100 + kQ], 0.5);
    expectLevel(std::max(max[40], max[41]), 0.25);
  }
}

TEST(SweepEngine, InvertedBandIsMirroredAboutTheIFCentre) {
  SweepInfo info = Plan(2);
  info.patches.Clear();
  info.patches.Append({kQ, 1, 0, 0.0, 0.0, 0});
  info.patches.Append({kQ, 1, 0, 0.0, 0.0, 1});
  const Settings50C settings = FlatTop();
  SweepEngine50C engine(&info, &settings);
  StoreRows(engine, {{{kW + 30.0, 0.5}}, {{kW + 30.0, 0.5}}});
  std::vector<double> max(2 * kQ);
  ASSERT_EQ(engine.GetSweep(nullptr, max.data(), NoCorrections(2)), wzNoError);
  EXPECT_EQ(std::max_element(max.begin(), max.begin() + kQ) - max.begin(), 30);
  // FFT bin W + 30 is 30 bins above the slice's start, so Q - 30 from the
  // mirrored slice's start.
  EXPECT_EQ(std::max_element(max.begin() + kQ, max.end()) - (max.begin() + kQ), kQ - 30);
}

TEST(SweepEngine, NoiseRejectKeepsWhatOverlappingStepsBothSee) {
  const SweepInfo info = Plan(2);
  const Settings50C settings = FlatTop(kUnitsPower, 1, true);
  SweepEngine50C engine(&info, &settings);
  // Step 0's second half overlaps step 1's first half. A tone is in both;
  // an image is only in step 0.
  StoreRows(engine, {{{2.0 * kW + 10, 0.4}, {2.0 * kW + 60, 0.4}}, {{kW + 10.0, 0.4}}});
  std::vector<double> max(2 * kQ);
  ASSERT_EQ(engine.GetSweep(nullptr, max.data(), NoCorrections(2)), wzNoError);
  EXPECT_NEAR(max[10], ToneDb(0.4), 0.05);
  EXPECT_LT(max[60], ToneDb(0.4) - 60);
}

TEST(SweepEngine, ResidualStepsPatchTheirTargets) {
  struct Case {
    int kind;       // residual-table row
    int copiedFrom;  // first bin of row 0 that lands in the target
    int copiedTo;
    int count;
  };
  for (const Case c : {Case{1, 0, 0, kQ}, Case{0, kQ / 8, 3 * kQ / 8, 3 * kQ / 8}}) {
    SCOPED_TRACE(c.kind);
    SweepInfo info = Plan(4);
    info.sweepLength = 3 * kQ;
    ResidualInfo residuals;
    residuals.count = 1;
    residuals.patchPositions[0] = 2;
    residuals.residualIndices[0] = c.kind;
    const Settings50C settings = FlatTop();
    SweepEngine50A engine(&info, &settings, &residuals);
    // Row 0 is the look-aside step, clean where row 2 has a spur.
    const double lookAside = c.copiedFrom + 20.0;
    StoreRows(engine, {{{kW + lookAside, 0.5}}, {}, {{kW + c.copiedTo + 20.0 + 5, 0.1}}, {}});
    std::vector<double> max(3 * kQ);
    ASSERT_EQ(engine.GetSweep(nullptr, max.data(), NoCorrections(4)), wzNoError);
    // The output starts after the look-aside row: row 2 is output step 1.
    const auto target = max.begin() + kQ;
    EXPECT_EQ(std::max_element(target + c.copiedTo, target + c.copiedTo + c.count) - target,
              c.copiedTo + 20);
    EXPECT_NEAR(target[c.copiedTo + 20], ToneDb(0.5), 0.05);
  }
}

// A plan asking for more points than the steps hold gets what they hold and
// zeros after it, never values from beyond the traces.
TEST(SweepEngine, WZ50AOutputStopsAtTheEndOfItsTraces) {
  SweepInfo info = Plan(2);
  info.startBin = kQ + kQ / 2;
  info.sweepLength = 2 * kQ;
  const Settings50C settings = FlatTop();
  SweepEngine50A engine(&info, &settings, nullptr);
  StoreRows(engine, {{}, {{kW + kQ / 2 + 10.0, 0.5}}});
  std::vector<double> max(2 * kQ, -1.0);
  ASSERT_EQ(engine.GetSweep(nullptr, max.data(), NoCorrections(2)), wzNoError);
  EXPECT_NEAR(max[10], ToneDb(0.5), 0.05);
  EXPECT_TRUE(std::all_of(max.begin() + kQ / 2, max.end(), [](double v) { return v == 0.0; }));
}

TEST(SweepEngine, StopWakesACallerWaitingForItsSweepBeforeTheEngineGoes) {
  const SweepInfo info = Plan(6);
  const Settings50C settings = FlatTop();
  auto engine = std::make_shared<SweepEngine50C>(&info, &settings);
  wzStatus fetched = wzNoError;
  std::thread caller([&, held = engine] {
    std::vector<float> max(static_cast<size_t>(6 * kQ));
    // Only two of six rows ever arrive.
    fetched = held->GetSweep(nullptr, max.data(), NoCorrections(6));
  });
  StoreRows(*engine, {{}, {}});
  engine->Stop();
  engine.reset();  // the caller's reference keeps it until it has left
  caller.join();
  EXPECT_EQ(fetched, wzDeviceNotConfiguredErr);
}

TEST(SweepEngine, BandZeroCalibrationSweepShowsBothIFHalves) {
  SweepInfo info = Plan(1, 0);
  info.sweepLength = kFft / 2;
  info.blocksPerStep = kBlocksPerPair;
  info.samplesPerStep = kSamplesPerPair;
  const Settings50C settings = FlatTop();
  BandZeroCalEngine50C engine(&info, &settings);
  std::vector<int16_t> pair(kSamplesPerPair);
  FillRow(pair.data(), {{30.0, 0.5}, {2.0 * kW + 70, 0.25}}, kSamplesPerPair);
  engine.Store(pair.data(), kBlocksPerPair, 0);
  std::vector<double> max(kFft / 2);
  ASSERT_EQ(engine.GetSweep(nullptr, max.data(), {}), wzNoError);
  EXPECT_NEAR(max[30], ToneDb(0.5), 0.05);
  EXPECT_NEAR(max[2 * kW + 70], ToneDb(0.25), 0.05);
}

// The WZ50A's narrow-RBW engine (decimation by 16, one LO position) on a
// sweep of 20 pairs, more than its ring of blocks holds.
constexpr int kNarrowFft = 262144;
constexpr int kNarrowBlocks = 20 * kBlocksPerPair;
// A whole number of cycles a pair, so that one pair stored over and over is
// one continuous tone: 50 kHz above the narrow IF centre.
constexpr double kNarrowToneCyclesPerPair = 74938.0;

struct NarrowTrace {
  wzStatus status = wzNoError;
  std::ptrdiff_t peak = -1;
  double level = 0.0;
};

// Stores one sweep, a pair at a time with `pause` after each, and fetches it.
NarrowTrace NarrowSweep(NarrowSweepEngine& engine, const std::vector<int16_t>& pair, int sweepLength,
                        std::chrono::milliseconds pause) {
  int block = 0;
  while (block < kNarrowBlocks) {
    block = engine.Store(pair.data(), kNarrowBlocks, block);
    if (pause.count() > 0) std::this_thread::sleep_for(pause);
  }
  std::vector<double> max(static_cast<size_t>(sweepLength));
  NarrowTrace trace;
  trace.status = engine.GetSweep(nullptr, max.data(), {});
  trace.peak = std::max_element(max.begin(), max.end()) - max.begin();
  trace.level = max[static_cast<size_t>(trace.peak)];
  return trace;
}

// Sweeps paced more slowly each time until one loses nothing; a slowed host
// (a sanitizer, a loaded machine) may need a few.
NarrowTrace WholeNarrowSweep(NarrowSweepEngine& engine, const std::vector<int16_t>& pair, int sweepLength) {
  NarrowTrace trace;
  for (std::chrono::milliseconds pause{2}; pause <= std::chrono::milliseconds{512}; pause *= 2) {
    trace = NarrowSweep(engine, pair, sweepLength, pause);
    if (trace.status != wzUncalSweep) break;
  }
  return trace;
}

// Blocks stored faster than the worker reads them are dropped, and their
// sweep says it is incomplete (8); each block keeps its place in its sweep,
// so the next sweep that loses nothing is what the one before the loss was.
TEST(NarrowSweepEngine, ARingOverflowMarksItsSweepAndTheNextIsWhole) {
  SweepInfo info;
  info.fftSize = kNarrowFft;
  info.narrowFactor = 16;
  info.blocksPerStep = kNarrowBlocks;
  info.samplesPerStep = kNarrowBlocks * kSamplesPerBlock;
  info.stepCount = 1;
  info.sweepLength = kNarrowFft / 16 / 4;
  info.narrowBinOrigins[0] = 20000;  // kHz: the IF centre
  Settings50A settings;
  settings.rbwShape = 1;
  settings.vbw = 1e3;
  settings.videoUnits = kUnitsPower;
  settings.detector = 1;
  settings.logScale = true;
  NarrowSweepEngine engine(&info, &settings);
  std::vector<int16_t> pair(kSamplesPerPair);
  for (size_t i = 0; i < pair.size(); ++i) {
    const double cycles = kNarrowToneCyclesPerPair * static_cast<double>(i) / static_cast<double>(pair.size());
    pair[i] = static_cast<int16_t>(std::lround(16384 * std::cos(2 * std::numbers::pi * cycles)));
  }

  const NarrowTrace before = WholeNarrowSweep(engine, pair, info.sweepLength);
  ASSERT_EQ(before.status, wzNoError);
  // A ring's worth and more, copied in a fraction of the time the worker
  // takes to mix and filter it; a burst the worker kept up with is
  // followed by another.
  NarrowTrace lossy;
  for (int burst = 0; burst < 20 && lossy.status != wzUncalSweep; ++burst) {
    lossy = NarrowSweep(engine, pair, info.sweepLength, std::chrono::milliseconds{0});
    ASSERT_TRUE(lossy.status == wzNoError || lossy.status == wzUncalSweep) << lossy.status;
  }
  EXPECT_EQ(lossy.status, wzUncalSweep);
  const NarrowTrace after = WholeNarrowSweep(engine, pair, info.sweepLength);
  ASSERT_EQ(after.status, wzNoError);
  EXPECT_EQ(after.peak, before.peak);
  EXPECT_NEAR(after.level, before.level, 0.5);
}

}  // namespace
}  // namespace wz_test
