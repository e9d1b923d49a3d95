// The models' sweep plans on settings alone, without a unit.

#include <gtest/gtest.h>

#include <initializer_list>

#include "wz/core/data/data_block.h"
#include "wz/engines/narrow_sweep/narrow_sweep_plan.h"
#include "wz/engines/sweep/sweep_plan_50a.h"
#include "wz/engines/sweep/sweep_plan_50c.h"

namespace wz_test {
using namespace wz;
namespace {

template <typename ModelSettings>
ModelSettings SpanSettings(double center, double span, double rbw, int32_t shape) {
  ModelSettings settings;
  settings.center = center;
  settings.span = span;
  settings.start = center - span / 2;
  settings.stop = center + span / 2;
  settings.rbw = rbw;
  settings.vbw = rbw;
  settings.rbwShape = shape;
  return settings;
}

// Bins finer than 25 Hz (400 Hz) on a span under 25.1 kHz (499 kHz) hold one
// LO position and decimate by 256 (16).
TEST(SweepPlan50A, NarrowRbwsOnNarrowSpansDecimateOnTheHost) {
  struct Case {
    double span, rbw;
    int32_t shape;
    int32_t narrowFactor;
  };
  for (const Case c : {Case{20e3, 100, 2, 256}, Case{100e3, 100, 2, 16}, Case{400e3, 1e3, 0, 16},
                       Case{1e6, 1e3, 0, 1}, Case{20e6, 10e3, 0, 1}}) {
    SCOPED_TRACE(testing::Message() << c.span << " Hz span, " << c.rbw << " Hz RBW");
    const auto settings = SpanSettings<Settings50A>(900e6, c.span, c.rbw, c.shape);
    SweepInfo info;
    ResidualInfo residuals;
    ASSERT_EQ(PlanSweep50A(settings, 1.0, info, residuals), wzNoError);
    EXPECT_EQ(info.narrowFactor, c.narrowFactor);
    if (c.narrowFactor > 1) {
      EXPECT_EQ(info.stepCount, 1);
    }
  }
}

// Both limits of each decimation are strict: a bin of exactly 25 Hz (400
// Hz) or a span of exactly 25.1 kHz (499 kHz) falls to the next choice.
TEST(SweepPlan50A, NarrowDecimationLimitsAreStrict) {
  struct Case {
    double binSize, span;
    int factor;
  };
  for (const Case c : {Case{24.9, 25.0e3, 256}, Case{25.0, 25.0e3, 16}, Case{24.9, 25.1e3, 16},
                       Case{399.9, 498e3, 16}, Case{400.0, 498e3, 1}, Case{399.9, 499e3, 1}}) {
    SCOPED_TRACE(testing::Message() << c.binSize << " Hz bins, " << c.span << " Hz span");
    EXPECT_EQ(NarrowFactor50A(c.binSize, c.span), c.factor);
  }
}

wzStatus Plan50A(const Settings50A& settings, SweepInfo& info) {
  ResidualInfo residuals;
  return PlanSweep50A(settings, 1.0, info, residuals);
}

wzStatus Plan50C(const Settings50C& settings, SweepInfo& info) { return PlanSweep50C(settings, 1.0, info); }

template <typename ModelSettings>
using ModelPlan = wzStatus (*)(const ModelSettings&, SweepInfo&);

struct MainSweepCase {
  const char* name;
  double center, span, rbw;
  int32_t shape;
  wzStatus status;
};

// A main sweep's trace runs from the start to the stop, a bin either way,
// in whole blocks a step; an RBW above the span is refused before anything
// is planned.
template <typename ModelSettings>
void CheckMainSweeps(ModelPlan<ModelSettings> plan, std::initializer_list<MainSweepCase> cases) {
  for (const MainSweepCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto settings = SpanSettings<ModelSettings>(c.center, c.span, c.rbw, c.shape);
    SweepInfo info;
    ASSERT_EQ(plan(settings, info), c.status);
    if (c.status != wzNoError) continue;
    EXPECT_EQ(info.narrowFactor, 1);
    EXPECT_NEAR(info.startFrequency, settings.start, info.binSize);
    EXPECT_NEAR(info.startFrequency + (info.sweepLength - 1) * info.binSize, settings.stop, info.binSize);
    EXPECT_EQ(info.samplesPerStep, info.blocksPerStep * kSamplesPerBlock);
  }
}

TEST(SweepPlan50A, MainSweepCoversTheSpanOrIsRefused) {
  CheckMainSweeps<Settings50A>(Plan50A, {{"1 GHz at 300 kHz", 2.5e9, 1e9, 300e3, 0, wzNoError},
                                         {"RBW above the span", 900e6, 5e3, 10e3, 0, wzInvalidBandwidthErr}});
}

TEST(SweepPlan50C, MainSweepCoversTheSpanOrIsRefused) {
  CheckMainSweeps<Settings50C>(Plan50C, {{"1 GHz at 300 kHz", 2.5e9, 1e9, 300e3, 0, wzNoError},
                                         {"RBW above the span", 900e6, 5e3, 10e3, 0, wzInvalidBandwidthErr}});
}

// A span over the unit's spurs at 2240 and 3080 MHz gets one look-aside step
// for each; noise reject, whose steps overlap, needs none.
TEST(SweepPlan50A, LookAsideStepsForTheSpursTheSpanCrosses) {
  auto settings = SpanSettings<Settings50A>(2.66e9, 1e9, 300e3, 0);
  for (const bool rejection : {false, true}) {
    SCOPED_TRACE(rejection ? "noise reject" : "plain");
    settings.rejection = rejection;
    SweepInfo info;
    ResidualInfo residuals;
    ASSERT_EQ(PlanSweep50A(settings, 1.0, info, residuals), wzNoError);
    if (rejection) {
      EXPECT_EQ(residuals.count, 0);
    } else {
      ASSERT_EQ(residuals.count, 2);
      EXPECT_EQ(residuals.residualIndices[0], 1);
      EXPECT_EQ(residuals.residualIndices[1], 2);
    }
  }
  EXPECT_TRUE(NearResidualSpur50A(2245e6, 9.9e6));
  EXPECT_FALSE(NearResidualSpur50A(2260e6, 9.9e6));
}

// The band-zero-only sweep's one step holds its whole FFT, in whole blocks.
TEST(SweepPlan50C, BandZeroOnlySweepHoldsItsWholeFftInItsOneStep) {
  for (const double rbw : {300e3, 10e3, 300.0, 100.0, 30.0}) {
    SCOPED_TRACE(testing::Message() << rbw << " Hz RBW");
    const auto settings = SpanSettings<Settings50C>(5e6, 10e6, rbw, 2);
    SweepInfo info;
    PlanBandZeroOnlySweep50C(settings, 1.0, info);
    EXPECT_EQ(info.stepCount, 1);
    EXPECT_GE(info.samplesPerStep, info.fftSize);
    EXPECT_EQ(info.samplesPerStep, info.blocksPerStep * kSamplesPerBlock);
  }
}

}  // namespace
}  // namespace wz_test
