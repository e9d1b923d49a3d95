// The sweep plans against a flat fixture calibration: FFT geometry, video
// averaging, steps and result fields of the normal and the fast plan, the
// command list's accounting, GPIO scheduling, preselector sub-bands, the
// trace covering every requested point, and the LO grid helpers.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "dsp/types.h"
#include "sim/zr/calibration_fixture.h"
#include "zr/core/transport/command_list.h"
#include "zr/core/calibration/corrections_preselector.h"
#include "zr/engines/fast_sweep/fast_sweep_engine.h"
#include "zr/engines/sweep/sweep_plan.h"
#include "zr/engines/sweep/sweep_plan_normal.h"
#include "zr/tests/sweep/sweep_test_unit.h"

namespace zr_test {

using namespace zr;

namespace {


constexpr uint32_t kGpioWrite = 0x040101A0;
constexpr uint8_t kTHzFetch = 0x25;

PlanDevice Zr80() {
  static const std::vector<uint8_t> image = sim::zr::FixtureCalibrationImage(sim::zr::Model::kZR80A, 1);
  return PlanDevice(zrDeviceTypeZR80A, image.data());
}

std::vector<uint32_t> PlanListWords(const CommandList& list) {
  const auto bytes = list.Vector();
  std::vector<uint32_t> words(bytes.size() / 4);
  for (size_t i = 0; i < words.size(); ++i) {
    words[i] = bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16 | static_cast<uint32_t>(bytes[4 * i + 3]) << 24;
  }
  return words;
}

// The GPIO states a list sets, in order.
std::vector<uint32_t> GpioWrites(const CommandList& list) {
  const std::vector<uint32_t> words = PlanListWords(list);
  std::vector<uint32_t> states;
  for (size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i] == kGpioWrite) states.push_back(words[i + 1]);
  }
  return states;
}

int64_t StitchedPoints(const SweepSetup& setup) {
  int64_t total = 0;
  for (const PatchSetup& patch : setup.patches) total += patch.binCount;
  return total;
}

enum class Planner { kNormal, kFast };

// What a plan derives from centre, span, RBW, VBW and sweep time (the fast
// sweep takes no VBW, averages or sweep time).
struct GeometryCase {
  const char* name;
  Planner planner;
  double center, span, rbw, vbw, sweepTime;
  int windowLength, fftSize, averages, unitsPerPass, stepCount;
  double binSize;
  int startBin;
  uint32_t sweepSize;
  double actualStartFreq;  // the centre of trace point 0
};

struct PlannedSweep {
  SweepSetup setup;
  uint32_t dataUnits = 0;   // 8 KiB data or result blocks of one sweep
  uint32_t auxUnits = 0;
  uint32_t startUnits = 0;  // fast: blocks of the list that loads the window
};

PlannedSweep PlanWith(Planner planner, ZrSweepSettings& s) {
  PlanDevice device = Zr80();
  SweepPlanDevice record = device.Record();
  PlannedSweep planned;
  if (planner == Planner::kNormal) {
    NormalSweepPlan plan;
    EXPECT_EQ(PlanNormalSweep(record, s, plan), zrNoError);
    planned.dataUnits = plan.sweepList.GetTotalXferCount();
    planned.auxUnits = plan.sweepList.GetTotalAuxCount();
    planned.setup = std::move(plan.setup);
  } else {
    s.speed = zrSweepSpeedFast;
    FastSweepPlan plan;
    EXPECT_EQ(PlanFastSweep(record, s, plan), zrNoError);
    planned.dataUnits = plan.sweepList.GetTotalXferCount();
    planned.auxUnits = plan.sweepList.GetTotalAuxCount();
    planned.startUnits = plan.startList.GetTotalXferCount() + plan.startList.GetTotalAuxCount();
    planned.setup = std::move(plan.setup);
  }
  return planned;
}

class PlanGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(PlanGeometry, MatchesTheSettings) {
  const GeometryCase& c = GetParam();
  ZrSweepSettings s = Sweep(c.center, c.span, c.rbw, c.vbw);
  s.sweepTime = c.sweepTime;
  const PlannedSweep planned = PlanWith(c.planner, s);
  const SweepSetup& setup = planned.setup;
  EXPECT_EQ(setup.windowLength, c.windowLength);
  EXPECT_EQ(setup.fftSize, c.fftSize);
  EXPECT_EQ(setup.zeroPad, c.fftSize - c.windowLength);
  EXPECT_EQ(setup.unitsPerPass, c.unitsPerPass);
  EXPECT_EQ(setup.stepCount, c.stepCount);
  EXPECT_DOUBLE_EQ(s.binSize, c.binSize);
  EXPECT_EQ(setup.startBin, c.startBin);
  EXPECT_EQ(s.sweepSize, c.sweepSize);
  // Trace point 0 is the bin that holds the requested start.
  EXPECT_DOUBLE_EQ(s.actualStartFreq, c.actualStartFreq);
  EXPECT_LE(s.actualStartFreq, c.center - c.span / 2);
  EXPECT_GT(s.actualStartFreq + c.binSize, c.center - c.span / 2);
  // Data and aux fill whole 32 KiB transfers, the last holding an aux block.
  EXPECT_GE(planned.auxUnits, 1u);
  EXPECT_EQ((planned.dataUnits + planned.auxUnits) % 4, 0u);
  if (c.planner == Planner::kNormal) {
    EXPECT_EQ(setup.averages, c.averages);
    EXPECT_EQ(setup.usedBins, c.fftSize / 32 * 25);
    EXPECT_EQ(setup.firstUsedBin, (c.fftSize - c.fftSize / 32 * 25) / 2);
    // Every capture fetches one pass.
    EXPECT_EQ(planned.dataUnits, static_cast<uint32_t>(c.unitsPerPass * c.stepCount));
  } else {
    // Every step's result is fetched once (the 16384-point one without its
    // unused third block); the window loads in one 32 KiB transfer.
    const uint32_t blocksPerStep = c.unitsPerPass == 4 ? 3 : c.unitsPerPass;
    EXPECT_EQ(planned.dataUnits, blocksPerStep * c.stepCount);
    EXPECT_EQ(planned.startUnits, 4u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlanGeometry,
    ::testing::Values(
        GeometryCase{"NormalDefaults", Planner::kNormal, 10300050000.0, 20599900000.0, 1e5, 1e5, 0.0, 1010, 1024, 1,
                     1, 528, 48828.125, 402, 421885, 97656.25},
        GeometryCase{"NormalWidestRBW", Planner::kNormal, 10300050000.0, 20599900000.0, 12.5e6, 12.5e6, 0.0, 8, 64,
                     1, 1, 528, 781250.0, 25, 26367, 0.0},
        GeometryCase{"NormalVideoAveraging", Planner::kNormal, 1e9, 100e6, 30e3, 3e3, 0.0, 3368, 4096, 10, 7, 4,
                     12207.03125, 2624, 8192, 950e6},
        GeometryCase{"NormalSweepTimeFill", Planner::kNormal, 1e9, 100e6, 30e3, 30e3, 0.02, 3368, 4096, 239, 121, 4,
                     12207.03125, 2624, 8192, 950e6},
        GeometryCase{"FastDefaults", Planner::kFast, 10300050000.0, 20599900000.0, 1e5, 1e5, 0.0, 5052, 8192, 1, 2,
                     145, 30517.578125, 6915, 675017, 91552.734375},
        GeometryCase{"FastOneWideStep", Planner::kFast, 1e9, 100e6, 30e3, 30e3, 0.0, 16384, 16384, 1, 4, 1,
                     15258.7890625, 6963, 6553, 949996948.2421875},
        GeometryCase{"FastLowStepsOnly", Planner::kFast, 300e6, 200e6, 1e6, 1e6, 0.0, 504, 512, 1, 1, 10, 488281.25,
                     441, 409, 199707031.25}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NormalPlan, ReportsResolutionAndWindow) {
  PlanDevice device = Zr80();
  SweepPlanDevice record = device.Record();
  ZrSweepSettings s = Sweep(10300050000.0, 20599900000.0, 1e5, 1e5);
  NormalSweepPlan plan;
  ASSERT_EQ(PlanNormalSweep(record, s, plan), zrNoError);
  EXPECT_NEAR(s.actualRBW, 100059.40594, 1e-4);
  EXPECT_DOUBLE_EQ(s.actualVBW, 1e5);
  EXPECT_NEAR(s.windowBandwidth, 2.0212, 1e-9);
}

TEST(NormalPlan, SpurRejectionCapturesEveryStepTwice) {
  for (double rbw : {1e5, 3e3}) {
    PlanDevice device = Zr80();
    SweepPlanDevice record = device.Record();
    ZrSweepSettings s = Sweep(2e9, 400e6, rbw, rbw);
    NormalSweepPlan single;
    ASSERT_EQ(PlanNormalSweep(record, s, single), zrNoError);
    s.spurReject = zrTrue;
    NormalSweepPlan twice;
    ASSERT_EQ(PlanNormalSweep(record, s, twice), zrNoError);
    EXPECT_EQ(twice.setup.passes, 2);
    EXPECT_EQ(twice.sweepList.GetTotalXferCount(), 2 * single.sweepList.GetTotalXferCount());
    EXPECT_EQ((twice.sweepList.GetTotalXferCount() + twice.sweepList.GetTotalAuxCount()) % 4, 0u);
  }
}

TEST(NormalPlan, PreselectorSplitsTheLowStepsIntoFilterBands) {
  PlanDevice device = Zr80();
  device.preselector = true;
  SweepPlanDevice record = device.Record();
  // LO steps 1..5.
  ZrSweepSettings s = Sweep(117.1875e6, 156.25e6, 1e5, 1e5);
  NormalSweepPlan plan;
  ASSERT_EQ(PlanNormalSweep(record, s, plan), zrNoError);
  size_t captures = 0;
  for (int step = 1; step <= 5; ++step) captures += GetPreselSteps(step).size();
  EXPECT_EQ(GetPreselSteps(1).size(), 4u);
  EXPECT_EQ(GetPreselSteps(5).size(), 2u);
  ASSERT_EQ(plan.setup.patches.size(), captures);
  // Each LO step's sub-bands tile its used band without gap or overlap.
  const SweepSetup& setup = plan.setup;
  int expectedFirst = setup.firstUsedBin;
  int32_t bins = 0;
  for (const PatchSetup& patch : setup.patches) {
    EXPECT_TRUE(patch.useCorrection);
    EXPECT_EQ(patch.firstBin, expectedFirst);
    bins += patch.binCount;
    expectedFirst += patch.binCount;
    if (expectedFirst == setup.firstUsedBin + setup.usedBins) expectedFirst = setup.firstUsedBin;
  }
  EXPECT_EQ(bins, 5 * setup.usedBins);
}

TEST(NormalPlan, GpioStatesFollowTheSweepList) {
  PlanDevice device = Zr80();
  device.gpioWord = 0x300;
  device.gpioSweep = {{100e6, 0x11}, {400e6, 0x12}, {1e9, 0x22}};
  SweepPlanDevice record = device.Record();
  ZrSweepSettings s = Sweep(1.25e9, 1.5e9, 1e6, 1e6);
  NormalSweepPlan plan;
  ASSERT_EQ(PlanNormalSweep(record, s, plan), zrNoError);
  // The first step lies above the first two entries: the second applies.
  EXPECT_EQ(GpioWrites(plan.sweepList), (std::vector<uint32_t>{0x312, 0x322}));
  EXPECT_EQ(device.gpioWord, 0x322u);
}

TEST(NormalPlan, RefusesSweepsBeyondTheUnitCounters) {
  PlanDevice device = Zr80();
  SweepPlanDevice record = device.Record();
  // 12.5 Hz RBW with the narrowest VBW over the whole range: billions of
  // 8 KiB units.
  ZrSweepSettings s = Sweep(10300050000.0, 20599900000.0, 12.5, 12.5e-4);
  NormalSweepPlan plan;
  EXPECT_EQ(PlanNormalSweep(record, s, plan), zrAllocationErr);
  EXPECT_TRUE(plan.setup.patches.empty());
}

// A sweep whose trace points or buffers pass the plan bound is refused
// before anything is built or any result field written; the largest sweeps
// below it still plan.
TEST(NormalPlan, RefusesSweepsPastThePlanBound) {
  struct Case {
    const char* name;
    double center, span, rbw, sweepTime;
    ZrStatus expected;
  };
  const Case cases[] = {
      // 3.46e9 points: past the int a client receives the size in.
      {"12.5 Hz over the whole range", 10300050000.0, 20599900000.0, 12.5, 0.0, zrInvalidConfigurationErr},
      // 1.73e9 points, 6.9 GB a trace.
      {"25 Hz over the whole range", 10300050000.0, 20599900000.0, 25.0, 0.0, zrInvalidConfigurationErr},
      // One step given the longest sweep time: five billion samples, taken
      // in as they arrive through a ring sized for the step without them.
      {"one step filling 100 s", 1e9, 1e6, 1e5, 100.0, zrNoError},
      {"1 kHz over the whole range", 10300050000.0, 20599900000.0, 1e3, 0.0, zrNoError},
      {"12.5 Hz over 100 MHz", 1e9, 100e6, 12.5, 0.0, zrNoError},
      // 4 Mi-point FFTs over 14 steps: with traces of the stitched sweep
      // (350 MiB), a ring of the whole sweep (370 MiB) and the work threads'
      // buffers (250 MiB) it fits; traces of every step's whole FFT (448 MiB)
      // would not.
      {"25 Hz over 500 MHz", 1e9, 500e6, 25.0, 0.0, zrNoError},
      {"one step filling 0.1 s", 1e9, 1e6, 1e5, 0.1, zrNoError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlanDevice device = Zr80();
    SweepPlanDevice record = device.Record();
    ZrSweepSettings s = Sweep(c.center, c.span, c.rbw, c.rbw);
    s.sweepTime = c.sweepTime;
    s.sweepSize = 7;
    NormalSweepPlan plan;
    ASSERT_EQ(PlanNormalSweep(record, s, plan), c.expected);
    if (c.expected == zrNoError) {
      EXPECT_GT(s.sweepSize, 7u);
      EXPECT_LE(s.sweepSize, uint32_t{1} << 26);
    } else {
      EXPECT_EQ(s.sweepSize, 7u);
      EXPECT_TRUE(plan.setup.patches.empty());
    }
  }
}

// Wherever a sweep starts and ends, the trace has a point, and the stitched
// steps hold every point the trace copies out (a span of 0 at the top of the
// range included).
TEST(SweepPlans, TraceCoversTheRequestedSpan) {
  const double starts[] = {9e3, 20e6, 117e6, 150e6, 600e6, 609.375e6, 1e9, 7.77e9, 19.9e9, 20.6e9};
  const double spans[] = {0.0, 1e3, 5e6, 39.0625e6, 100e6, 1e9};
  for (double start : starts) {
    for (double span : spans) {
      if (start + span > 20.6e9) continue;
      SCOPED_TRACE(testing::Message() << "start " << start << " span " << span);
      PlanDevice device = Zr80();
      SweepPlanDevice record = device.Record();
      ZrSweepSettings s = Sweep(start + span / 2, span, 1e5, 1e5);
      NormalSweepPlan normal;
      ASSERT_EQ(PlanNormalSweep(record, s, normal), zrNoError);
      EXPECT_GE(s.sweepSize, 1u);
      EXPECT_LE(normal.setup.startBin + int64_t{s.sweepSize}, StitchedPoints(normal.setup));
      FastSweepPlan fast;
      ASSERT_EQ(PlanFastSweep(record, s, fast), zrNoError);
      EXPECT_GE(s.sweepSize, 1u);
      const int64_t offset = fast.setup.startBin - fast.setup.patches.front().firstBin;
      EXPECT_GE(offset, 0);
      EXPECT_LE(offset + int64_t{s.sweepSize}, StitchedPoints(fast.setup));
    }
  }
}

TEST(LOGridHelpers, MatchTheirTables) {
  EXPECT_EQ(GetClosestLOStep(150e6), 3);
  EXPECT_EQ(GetClosestLOStep(170e6), 4);
  EXPECT_EQ(GetClosestLOStepSweep(150e6), 4);
  double loMHz = 0.0, tuned = 0.0;
  int nco = 0;
  GetLOParamsWithLOStep(1.01e9, 25, loMHz, nco, tuned);
  EXPECT_DOUBLE_EQ(loMHz, 1015.625);
  EXPECT_EQ(nco, 535);
  EXPECT_DOUBLE_EQ(tuned, 1010009765.625);
  // The fine grid: LO index k is the LO (k + 5) x 7.8125 MHz; two indices
  // take the corrections of the step below the one they round to.
  for (auto [index, step] : {std::pair{5 * 157, 157}, {788, 157}, {789, 158}, {1403, 280}, {1404, 281}, {787, 157}}) {
    EXPECT_EQ(GetCorrectionStep(index), step) << index;
  }
  const LOIndexTuning lo = GetLOIndexTuning(1.0e9 + 3.0e6);
  EXPECT_DOUBLE_EQ(lo.loHz, 1.0e9);
  EXPECT_EQ(lo.loIndex, 123);
  EXPECT_EQ(lo.correctionStep, 25);
  EXPECT_EQ(GetLOIndexTuning(6.1953125e9 + 1e6).correctionStep, 157);  // LO index 788
  EXPECT_EQ(GetNarrowSweepDecimation(50e6, 1e6), 32);
  EXPECT_EQ(GetNarrowSweepDecimation(50e6, 38.4e6 / 256 - 1), 256);
  EXPECT_EQ(NextMultipleOf(10, 4), 12);
  EXPECT_EQ(NextMultipleOf(8, 4), 8);
  EXPECT_EQ(NextMultipleOf(5, 0), 0);
  int hw = 0, sw = 0;
  CalculateDecimation(64, hw, sw);
  EXPECT_EQ(hw * 100 + sw, 808);
  CalculateDecimation(8, hw, sw);
  EXPECT_EQ(hw * 100 + sw, 801);
  EXPECT_TRUE(IsValidDecimation(4096));
  EXPECT_FALSE(IsValidDecimation(12));
  std::vector<Cplx32f> taps(kIFTapCount, Cplx32f{9.0f, 9.0f});
  GetNonCorrectedTaps(taps.data());
  for (int i = 0; i < kIFTapCount; ++i) {
    const float expected = i == 31 ? 1.0f : 0.0f;
    EXPECT_EQ(taps[i].re, expected);
    EXPECT_EQ(taps[i].im, expected);
  }
}

}  // namespace

}  // namespace zr_test
