// The narrow-RBW sweep: the plan's geometry as arithmetic (decimation, FFT,
// averages, packets, trace), then on a simulated YQ70 a tone found at its
// frequency and level, and the statuses a sweep reports.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "yq/core/calibration/corrections.h"
#include "yq/core/frontend/yq70_config.h"
#include "yq/engines/engine_factory.h"
#include "yq/engines/narrow_sweep/narrow_sweep_engine.h"
#include "yq/engines/narrow_sweep/narrow_sweep_plan.h"
#include "yq/tests/capture/capture_fixture.h"

namespace yq_test {
namespace {

// Turns a centre and span into the start and stop the settings hold: 1e9 and 100e3 give 999.95 to
// 1000.05 MHz. The default sweep time of 1 us is shorter than one window in the cases here, so the
// averages then follow from RBW over VBW. Planning writes the chosen sizes and actual frequencies
// back into the same struct, so a test that still needs the request must keep a copy.
yq::SweepSettings Narrow(double centre, double span, double rbw, double vbw, YqWindowType window,
                       double sweepTime = 1e-6) {
  yq::SweepSettings s;
  s.startFreq = centre - span / 2;
  s.stopFreq = centre + span / 2;
  s.rbw = rbw;
  s.vbw = vbw;
  s.window = window;
  s.sweepTime = sweepTime;
  return s;
}

// The expected values fit one rule: the smallest power of two that brings span times decimation to
// at least 23,592,960, which is 0.384 of 61.44 MHz, with a ceiling of 256. For 3 MHz, 4 gives 12
// million and 8 gives 24 million, so 8. The pairs one hertz apart pin both edges: 184,320 times
// 128 is exactly the limit, while 184,319 falls short and moves on to 256. The 1 Hz span shows the
// ceiling.
TEST(SweepNarrowPlan, DecimationFollowsTheSpan) {
  const struct {
    double span;
    int d;
  } cases[] = {{40e6, 1}, {23592960, 1}, {23592959, 2}, {10e6, 4}, {3e6, 8}, {2e6, 16}, {184320, 128}, {184319, 256},
               {100e3, 256}, {1.0, 256}};
  for (const auto& c : cases) EXPECT_EQ(yq::GetNarrowSweepDecimation(c.span), c.d) << c.span;
}

TEST(SweepNarrowPlan, GeometryOfTheWorkedCases) {
  struct Case {
    const char* name;
    yq::SweepSettings settings;
    int h, s, window, fft, averages, packets, sweepSize, startBin, commandPackets;
  };
  // A 0 under packets or sweepSize means the value is not compared with the table. The averages
  // are RBW over VBW rounded up, and at least 1: 1000/300 gives 4, 1000/3000 gives 1. The last row
  // has a ratio of 3 built from an inexact third, which must not be rounded up to 4. In the 10 ms
  // row the time decides instead: 614,400 samples at the full rate need 73 averages of a
  // 23,164-point window.
  const Case cases[] = {
      {"100 kHz span, 100 Hz RBW", Narrow(1e9, 100e3, 100, 100, yqWindowFlatTop), 4, 64, 9048, 16384, 1, 516, 6830,
       4777, 3},
      {"10 MHz span, VBW a third", Narrow(1e9, 10e6, 1000, 300, yqWindowNuttall), 4, 1, 31044, 32768, 4, 28, 21336,
       5716, 1},
      {"30 MHz span, 10 ms", Narrow(1e9, 30e6, 10e3, 10e3, yqWindowFlatTop, 10e-3), 1, 1, 23164, 32768, 73, 300,
       0, 0, 2},
      {"VBW above the RBW", Narrow(1e9, 10e6, 1000, 3000, yqWindowNuttall), 4, 1, 31044, 32768, 1, 0, 21336, 5716,
       1},
      {"VBW a third of the RBW", Narrow(1e9, 10e6, 1000, 1000.0 / 3, yqWindowNuttall), 4, 1, 31044, 32768, 3, 0,
       21336, 5716, 1},
  };
  // Taken by value because planning overwrites the settings; cases[0] must still hold the plain
  // request for the second plan below.
  for (Case c : cases) {
    yq::Corrections corrections;
    yq::YQ70Config frontEnd;
    yq::NarrowSweepPlan plan;
    yq::SweepBinOffsets offsets;
    ASSERT_EQ(yq::PlanNarrowSweep(c.settings, yq::SweepPlanDevice{}, corrections, frontEnd, plan, offsets), yqNoError)
        << c.name;
    const yq::SweepSetup& setup = plan.setup;
    EXPECT_EQ(plan.hardwareDecimation, c.h) << c.name;
    EXPECT_EQ(plan.softwareDecimation, c.s) << c.name;
    EXPECT_EQ(setup.windowLength, c.window) << c.name;
    EXPECT_EQ(setup.fftSize, c.fft) << c.name;
    EXPECT_EQ(setup.zeroPad, c.fft - c.window) << c.name;
    EXPECT_EQ(setup.averageCount, c.averages) << c.name;
    if (c.packets > 0) {
      EXPECT_EQ(setup.packetsPerStep, c.packets) << c.name;
    }
    EXPECT_EQ(setup.packetsPerStep % 4, 0) << c.name;
    // The commands have to ask for exactly as many transfers as the step expects to receive, or
    // the two sides would disagree on where a step ends.
    EXPECT_EQ(static_cast<int>(plan.commands.GetTotalXferCount()), setup.packetsPerStep) << c.name;
    EXPECT_EQ(plan.commands.GetTotalAuxCount(), 0u) << c.name;
    EXPECT_EQ(plan.commands.GetCommandCount(), c.commandPackets) << c.name;
    // Both decimations together set the rate the FFT sees. In the first case 61.44 MHz over 4 * 64
    // is 240 kHz, and over 16,384 points that makes bins of 14.6484375 Hz.
    const double rate = 61.44e6 / (c.h * c.s);
    EXPECT_DOUBLE_EQ(c.settings.binSize, rate / c.fft) << c.name;
    if (c.sweepSize > 0) {
      EXPECT_EQ(c.settings.sweepSize, c.sweepSize) << c.name;
      EXPECT_EQ(setup.startBin, c.startBin) << c.name;
    }
    // The trace is cut from the middle of the FFT, with equal margins on both sides: (16384 -
    // 6830) / 2 = 4777.
    EXPECT_EQ(setup.startBin, (c.fft - c.settings.sweepSize) / 2) << c.name;
    // The centre frequency sits at index sweepSize / 2, so the first point lies that many bins
    // below it: 3415 * 14.6484375 = 50,024.41 Hz in the first case, slightly beyond the 50 kHz
    // asked for.
    EXPECT_NEAR(c.settings.actualStartFreq, 1e9 - c.settings.binSize * (c.settings.sweepSize / 2), 1e-3) << c.name;
  }
  // The first case in full: 100.005 Hz, from 999,949,975.59 Hz.
  yq::SweepSettings s = cases[0].settings;
  yq::Corrections corrections;
  yq::YQ70Config frontEnd;
  yq::NarrowSweepPlan plan;
  yq::SweepBinOffsets offsets;
  ASSERT_EQ(yq::PlanNarrowSweep(s, yq::SweepPlanDevice{}, corrections, frontEnd, plan, offsets), yqNoError);
  EXPECT_NEAR(s.actualRBW, 100.005, 0.001);
  EXPECT_NEAR(s.actualStartFreq, 999949975.59, 0.01);
  // The 516 transfers are split over three command packets, the first two filled to 255 and the
  // last holding the remaining 6.
  EXPECT_EQ(plan.commands.GetXferCount(0), 255u);
  EXPECT_EQ(plan.commands.GetXferCount(1), 255u);
  EXPECT_EQ(plan.commands.GetXferCount(2), 6u);
}

TEST(SweepNarrowPlan, RefusesASpanWiderThanTheCapture) {
  yq::SweepSettings s = Narrow(1e9, 100e6, 30e3, 30e3, yqWindowFlatTop);
  const yq::SweepSettings before = s;
  yq::Corrections corrections;
  yq::YQ70Config frontEnd;
  yq::NarrowSweepPlan plan;
  yq::SweepBinOffsets offsets;
  EXPECT_EQ(yq::PlanNarrowSweep(s, yq::SweepPlanDevice{}, corrections, frontEnd, plan, offsets),
            yqInvalidConfigurationErr);
  EXPECT_EQ(s.sweepSize, before.sweepSize);
}

// A plan whose buffers would pass the bound every library's plans keep is
// refused before anything is allocated, its settings untouched. A long sweep
// time is what reaches it: the capture holds the whole acquisition.
TEST(SweepNarrowPlan, PlansPastTheMemoryBoundAreRefused) {
  // The RBW rows scale from the first worked case: 100 Hz takes a 9048-point window, so 1 Hz takes
  // about 905 thousand points, rounded up to 1 Mi, and 0.1 Hz about 9 million, rounded up to 16
  // Mi. The accepted rows keep the bound from being set too low.
  const struct {
    const char* what;
    yq::SweepSettings settings;
    YqStatus expected;
  } cases[] = {
      {"10 MHz for 10 s: 1.2 GB of capture", Narrow(1e9, 10e6, 1000, 1000, yqWindowFlatTop, 10.0), yqAllocationErr},
      {"3 MHz for 100 s, host-decimated: 6 GB", Narrow(1e9, 3e6, 1000, 1000, yqWindowFlatTop, 100.0),
       yqAllocationErr},
      {"RBW 0.1 Hz: an FFT of 16 Mi points", Narrow(1e9, 100e3, 0.1, 0.1, yqWindowFlatTop), yqAllocationErr},
      {"10 MHz for 1 s: 123 MB", Narrow(1e9, 10e6, 1000, 1000, yqWindowFlatTop, 1.0), yqNoError},
      {"RBW 1 Hz: an FFT of 1 Mi points", Narrow(1e9, 100e3, 1, 1, yqWindowFlatTop), yqNoError},
  };
  for (auto c : cases) {
    const yq::SweepSettings before = c.settings;
    yq::Corrections corrections;
    yq::YQ70Config frontEnd;
    yq::NarrowSweepPlan plan;
    yq::SweepBinOffsets offsets;
    EXPECT_EQ(yq::PlanNarrowSweep(c.settings, yq::SweepPlanDevice{}, corrections, frontEnd, plan, offsets), c.expected)
        << c.what;
    // A refused plan must leave no partial result behind, neither a new sweep size nor bin
    // offsets.
    if (c.expected != yqNoError) {
      EXPECT_EQ(c.settings.sweepSize, before.sweepSize) << c.what;
      EXPECT_TRUE(offsets.values.empty()) << c.what;
    }
  }
}

class SweepNarrowTest : public CaptureTest {
 protected:
  // Fills offsets_ along with the engine, so the offsets belong to the engine built last. A failed
  // build is recorded with EXPECT, since ASSERT cannot be used in a function that returns a value;
  // callers check the pointer before using it.
  std::unique_ptr<yq::NarrowSweepEngine> Build(yq::SweepSettings& settings) {
    std::unique_ptr<yq::NarrowSweepEngine> engine;
    EXPECT_EQ(yq::BuildNarrowSweepEngine(Device(), PlanDevice(), settings, offsets_, engine), yqNoError);
    return engine;
  }

  yq::SweepBinOffsets offsets_;
};

TEST_F(SweepNarrowTest, ToneFoundAtItsFrequencyAndLevel) {
  struct Case {
    const char* name;
    yq::SweepSettings settings;
    double tone;
  };
  const Case cases[] = {
      {"host decimation by 64", Narrow(1e9, 100e3, 100, 100, yqWindowFlatTop), 1e9 + 21234.0},
      {"unit decimation only", Narrow(2.4e9, 10e6, 3e3, 3e3, yqWindowFlatTop), 2.4e9 - 3.3e6},
      {"full rate, averaged", Narrow(750e6, 30e6, 30e3, 10e3, yqWindowFlatTop), 750e6 + 9.87e6},
  };
  for (Case c : cases) {
    source_->SetTones({{c.tone, kToneDbm}});
    std::unique_ptr<yq::NarrowSweepEngine> engine = Build(c.settings);
    ASSERT_NE(engine, nullptr) << c.name;
    const auto points = static_cast<size_t>(c.settings.sweepSize);
    std::vector<float> min(points, -999.0f), max(points, -999.0f);
    int64_t time = 0;
    // The second pass on the same engine shows that a sweep leaves it ready for another.
    for (int sweep = 0; sweep < 2; ++sweep) {
      ASSERT_EQ(engine->GetSweep(min.data(), max.data(), &time), yqNoError) << c.name;
      // The engine hands out the trace without the per-bin offsets, so they are added here before
      // the level is judged.
      offsets_.ApplyTo(max.data());
      const auto peak = std::max_element(max.begin(), max.end());
      // In the first case the tone lies 71,258.41 Hz above the actual start, which is 4864.57
      // bins, so the peak is expected near index 4865 and one bin of tolerance covers the
      // rounding.
      const double at = c.settings.actualStartFreq + static_cast<double>(peak - max.begin()) * c.settings.binSize;
      EXPECT_NEAR(at, c.tone, c.settings.binSize) << c.name << ", sweep " << sweep;
      EXPECT_NEAR(*peak, kToneDbm, 0.5) << c.name << ", sweep " << sweep;
      EXPECT_GT(time, 0) << c.name;
    }
  }
  EXPECT_EQ(Analyzer().UnhandledWords(), 0u);
}

TEST_F(SweepNarrowTest, StatusFollowsTheAuxBlockAndTheTransport) {
  yq::SweepSettings settings = Narrow(1e9, 10e6, 30e3, 30e3, yqWindowFlatTop);
  std::unique_ptr<yq::NarrowSweepEngine> engine = Build(settings);
  ASSERT_NE(engine, nullptr);
  const struct {
    const char* name;
    sim::yq::InstrumentFaults faults;
    YqStatus expected;
  } cases[] = {
      {"clean", {}, yqNoError},
      {"ADC overflow", {.adcOverflow = true}, yqADCOverflow},
      {"data lost, over an overflow", {.adcOverflow = true, .dataLost = true}, yqUncalData},
      {"aux block out of step", {.badAuxMagic = true}, yqFramingErr},
  };
  for (const auto& c : cases) {
    Analyzer().SetFaults(c.faults);
    const int before = Analyzer().Sent().dataPackets;
    // With no output pointers the sweep still has to run and report its status. One engine serves
    // the whole table, so a fault from one row must not linger in the next.
    EXPECT_EQ(engine->GetSweep(nullptr, nullptr, nullptr), c.expected) << c.name;
    EXPECT_GT(Analyzer().Sent().dataPackets, before) << c.name << ": acquired with no outputs";
  }
  Analyzer().SetFaults({.stopsAnswering = true});
  // The fill value of 7 shows whether a sweep that lost its connection wrote anything into the
  // caller's trace.
  std::vector<float> trace(static_cast<size_t>(settings.sweepSize), 7.0f);
  EXPECT_EQ(engine->GetSweep(trace.data(), nullptr, nullptr), yqConnectionLostErr);
  for (float v : trace) ASSERT_EQ(v, 7.0f);
}

}  // namespace
}  // namespace yq_test
