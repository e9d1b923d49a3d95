// The broadband sweeps (detector readings, mode 2; one packet per point on
// the 2.9 MHz IF, mode 9) and the narrow-band sweep's floor, through the
// controller against the simulated KQ10.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "panel/core/fast_sweep.h"
#include "panel/core/if_gain.h"
#include "panel/core/my_vantrel.h"
#include "panel/core/usb_interface.h"
#include "panel/core/vt_corrections.h"
#include "panel/tests/panel_fixture.h"
#include "sim/ftdi/bus.h"

namespace panel_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using panel::CMyVantrel;

constexpr double kFastSweepToneAmplitude = 0.5;  // of full scale at the input
// A floor well above the converter's rounding, so that it reads as set.
constexpr double kFloorDbfs = -70.0;

class PanelFastSweepTest : public panel_test::PanelFixture {
 protected:
  CMyVantrel& Start(double toneHz, bool detectorReadings = false) {
    sim::kq::KqSetup setup;
    setup.tones = {{toneHz, kFastSweepToneAmplitude}};
    setup.detectorReadings = detectorReadings;
    setup.noiseFloorDbfs = kFloorDbfs;
    AttachUnit(std::move(setup));
    WriteCalibration();
    controller_ = std::make_unique<CMyVantrel>();
    EXPECT_EQ(controller_->Initialize(), 0);
    return *controller_;
  }

  std::vector<double> Trace() const {
    const double* trace = controller_->maxTrace.get();
    return std::vector<double>(trace, trace + controller_->sweepLength);
  }

  static int PeakIndex(const std::vector<double>& trace) {
    return static_cast<int>(std::max_element(trace.begin(), trace.end()) - trace.begin());
  }

  static bool FiniteAndPositive(const std::vector<double>& trace) {
    return std::all_of(trace.begin(), trace.end(), [](double p) { return std::isfinite(p) && p > 0.0; });
  }

  std::unique_ptr<CMyVantrel> controller_;
};

// The detector reads the tone one IF above and one IF below; the trace
// decodes each reading on the full-scale level, ten times the milliwatt
// value as the broadband sweep converts it.
TEST_F(PanelFastSweepTest, BroadbandSweepShowsTheToneAtItsFrequencyAndReading) {
  constexpr double kToneHz = 650e6;
  Start(kToneHz, true);
  controller_->autoRbw = false;
  controller_->rbwIndex = 2;
  controller_->SetCenterAndSpan(kToneHz, 300e6);
  controller_->SetupForSweep();
  ASSERT_EQ(controller_->sweepMode, 2);
  ASSERT_EQ(controller_->sweepLength, 301);
  ASSERT_EQ(controller_->DoSweep(), 0);
  const std::vector<double> trace = Trace();
  EXPECT_TRUE(FiniteAndPositive(trace));
  const int peak = PeakIndex(trace);
  EXPECT_NEAR(controller_->GetFrequencyFromIdx(peak), kToneHz, 1e6);

  const sim::kq::BroadbandDetector detector = unit_->Detector();
  auto decoded = [&](double hz, int reading) {
    const double clip = panel::mp_corrections->CalcIFClip(hz, panel::kMidGain, controller_->attenIndex, false, false);
    return panel::mW2dBm(panel::dBm2mW(reading * 0.13427734375 + clip - 77.0));
  };
  const int toneReading =
      detector.Reading(detector.LevelDb({{kToneHz, kFastSweepToneAmplitude}}, kToneHz + detector.IFHz()));
  EXPECT_NEAR(panel::mW2dBm(trace[peak]), decoded(kToneHz, toneReading), 0.5);
  // Far from the tone the detector gives its lowest reading.
  const double farHz = kToneHz - 100e6;
  const int floorReading = detector.Reading(detector.LevelDb({}, farHz + detector.IFHz()));
  EXPECT_NEAR(panel::mW2dBm(trace[50]), decoded(farHz, floorReading), 0.5);
  EXPECT_EQ(trace, std::vector<double>(controller_->minTrace.get(), controller_->minTrace.get() + 301));
}

// One packet per 1, 2 or 5 MHz point, its power on the 2.9 MHz IF's
// full-scale level: the tone at its point and level, the receiver's floor
// at every other point.
TEST_F(PanelFastSweepTest, BroadbandPartialSweepReadsOnePacketPerPoint) {
  constexpr double kToneHz = 920e6;  // on each grid
  struct Case {
    int stepCode;
    int points;
    int tonePoint;
  };
  Start(kToneHz);
  for (const Case& c : {Case{1, 41, 20}, Case{2, 21, 10}, Case{3, 9, 4}}) {
    controller_->sweepMode = 9;
    controller_->partialStep = c.stepCode;
    controller_->SetCenterAndSpan(kToneHz, 40e6);
    controller_->SetupForSweep();
    ASSERT_EQ(controller_->sweepLength, c.points) << c.stepCode;
    ClearCommands();
    ASSERT_EQ(controller_->DoSweep(), 0) << c.stepCode;
    // Start and stop in MHz, the step code above the start's 13 bits.
    const Bytes sweep = {'B', 900 & 0xFF, static_cast<std::uint8_t>((900 >> 8) + 32 * c.stepCode), 940 & 0xFF, 940 >> 8};
    const std::vector<Bytes> commands = Commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), sweep), commands.end()) << c.stepCode;

    const std::vector<double> trace = Trace();
    EXPECT_TRUE(FiniteAndPositive(trace)) << c.stepCode;
    EXPECT_EQ(PeakIndex(trace), c.tonePoint) << c.stepCode;
    const double t = 0.1 * panel::mp_corrections->Byte(panel::mp_corrections->useTemperatureCal ? 130 : 129);
    const double clip = panel::mp_corrections->CalcIFClip(kToneHz, panel::mp_usbi->GetSensitivity(),
                                                          controller_->attenIndex, false, true) - t;
    const double toneDbm = 20.0 * std::log10(kFastSweepToneAmplitude) - 5.0 * controller_->attenIndex + clip;
    EXPECT_NEAR(panel::mW2dBm(trace[c.tonePoint]), toneDbm, 0.2) << c.stepCode;
    // 256 samples of the floor: within about three of their spread.
    for (int k : {0, c.tonePoint - 2, c.points - 1}) {
      EXPECT_NEAR(panel::mW2dBm(trace[k]), kFloorDbfs + clip, 1.0) << c.stepCode << " point " << k;
    }
  }
}

// A start and stop off the step grid: the unit measures the multiples of
// the step from the one at or below the start (in whole MHz) to the one at
// or below the stop. The trace holds just those points, and the tone is at
// the point whose frequency is the tone's.
TEST_F(PanelFastSweepTest, BroadbandPartialSweepOffItsGridHoldsThePointsMeasured) {
  constexpr double kToneHz = 920e6;  // on each grid
  struct Case {
    int stepCode;
    double startHz;
    double stopHz;
    int points;
  };
  Start(kToneHz);
  for (const Case& c : {Case{3, 901e6, 942e6, 9}, Case{2, 901e6, 942e6, 22}, Case{1, 900.6e6, 940.3e6, 41}}) {
    controller_->sweepMode = 9;
    controller_->partialStep = c.stepCode;
    controller_->SetStartAndStop(c.startHz, c.stopHz);
    controller_->SetupForSweep();
    EXPECT_EQ(controller_->sweepLength, c.points) << c.stepCode;
    std::fill(controller_->maxTrace.get(), controller_->maxTrace.get() + panel::kTracePoints, -1.0);
    ASSERT_EQ(controller_->DoSweep(), 0) << c.stepCode;
    const std::vector<double> trace = Trace();
    EXPECT_TRUE(FiniteAndPositive(trace)) << c.stepCode;
    EXPECT_EQ(controller_->maxTrace[controller_->sweepLength], -1.0) << c.stepCode;  // nothing written past it
    int tonePoint = 0;
    while (tonePoint < c.points - 1 && controller_->GetFrequencyFromIdx(tonePoint) != kToneHz) ++tonePoint;
    ASSERT_EQ(controller_->GetFrequencyFromIdx(tonePoint), kToneHz) << c.stepCode;
    // The point above is the floor (the one 6 MHz below hears the tone on the IF's image).
    EXPECT_GT(panel::mW2dBm(trace[tonePoint]), panel::mW2dBm(trace[tonePoint + 1]) + 40.0) << c.stepCode;
  }
}

TEST_F(PanelFastSweepTest, BroadbandPartialSweepCutShortIsAFailedCaptureAndLeavesTheTrace) {
  Start(920e6);
  controller_->sweepMode = 9;
  controller_->partialStep = 1;
  controller_->SetCenterAndSpan(920e6, 40e6);
  controller_->SetupForSweep();
  std::fill(controller_->maxTrace.get(), controller_->maxTrace.get() + controller_->sweepLength, -1.0);
  unit_->LimitDataBytes(3 * 2048 + 100);
  EXPECT_EQ(controller_->DoSweep(), panel::kCaptureFailed);
  EXPECT_EQ(Trace(), std::vector<double>(static_cast<std::size_t>(controller_->sweepLength), -1.0));
  EXPECT_EQ(panel::mp_FastSweep->readFailures, 1);
  unit_->LimitDataBytes(-1);
  EXPECT_EQ(controller_->DoSweep(), 0);
}

// The 2.9 MHz IF's sweep starts at 140 MHz at the lowest: a span reaching
// below is refused before the unit is told anything, rather than swept from
// 140 MHz into a trace laid out from the start asked for.
TEST_F(PanelFastSweepTest, BroadbandPartialSweepStartingBelowItsRangeIsRefused) {
  Start(200e6);
  controller_->sweepMode = 9;
  controller_->partialStep = 1;
  controller_->SetCenterAndSpan(200e6, 200e6);
  controller_->SetupForSweep();
  std::fill(controller_->maxTrace.get(), controller_->maxTrace.get() + controller_->sweepLength, -1.0);
  ClearCommands();
  EXPECT_EQ(controller_->DoSweep(), panel::kSettingRefused);
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(Trace(), std::vector<double>(static_cast<std::size_t>(controller_->sweepLength), -1.0));
  // From 140 MHz up the sweep runs.
  controller_->SetCenterAndSpan(240e6, 200e6);
  controller_->SetupForSweep();
  EXPECT_EQ(controller_->DoSweep(), 0);
  EXPECT_EQ(PeakIndex(Trace()), 60);
}

// With the unit gone, the narrow-band sweep (mode 1) and the broadband one
// (mode 2) report the failed capture and leave the trace as it was, rather
// than drawing the last good read's packets or readings of zero.
struct LostUnitCase {
  const char* name;
  int sweepMode;
  double centreHz, spanHz;
};

class PanelFastSweepLostUnitTest : public PanelFastSweepTest,
                                   public ::testing::WithParamInterface<LostUnitCase> {};

TEST_P(PanelFastSweepLostUnitTest, IsAFailedCaptureAndLeavesTheTrace) {
  const LostUnitCase& c = GetParam();
  Start(c.centreHz, true);
  controller_->autoRbw = c.sweepMode == 1;
  controller_->rbwIndex = 2;
  controller_->SetCenterAndSpan(c.centreHz, c.spanHz);
  controller_->SetupForSweep();
  ASSERT_EQ(controller_->sweepMode, c.sweepMode);
  ASSERT_EQ(controller_->DoSweep(), 0);
  std::fill(controller_->maxTrace.get(), controller_->maxTrace.get() + controller_->sweepLength, -1.0);
  sim::ftdi::SetUnplugged(unit_->Bridge(), true);
  EXPECT_EQ(controller_->DoSweep(), panel::kCaptureFailed);
  EXPECT_EQ(Trace(), std::vector<double>(static_cast<std::size_t>(controller_->sweepLength), -1.0));
  EXPECT_GE(panel::mp_FastSweep->readFailures, 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, PanelFastSweepLostUnitTest,
                         ::testing::Values(LostUnitCase{"NarrowBand", 1, 915e6, 20e6},
                                           LostUnitCase{"Broadband", 2, 650e6, 300e6}),
                         [](const auto& info) { return std::string(info.param.name); });

// A span wide enough for one point per LO step: each point's raw power
// away from the tone is the receiver's whole floor.
TEST_F(PanelFastSweepTest, NarrowBandSweepAwayFromTheToneReadsTheFloor) {
  constexpr double kToneHz = 915e6;
  Start(kToneHz);
  controller_->SetCenterAndSpan(kToneHz, 100e6);
  controller_->SetupForSweep();
  ASSERT_EQ(controller_->sweepMode, 1);
  ASSERT_EQ(controller_->rbwIndex, 3);
  ASSERT_EQ(controller_->DoSweep(), 0);
  const std::vector<double> trace = Trace();
  EXPECT_TRUE(FiniteAndPositive(trace));
  EXPECT_NEAR(controller_->GetFrequencyFromIdx(PeakIndex(trace)), kToneHz, 200e3);
  for (int i : {10, 100, 400, controller_->sweepLength - 10}) {
    const double f = controller_->GetFrequencyFromIdx(i);
    const double clip = panel::mp_corrections->CalcIFClip(f, panel::mp_usbi->GetSensitivity(),
                                                          controller_->attenIndex, false, false);
    EXPECT_NEAR(panel::mW2dBm(trace[static_cast<std::size_t>(i)]), kFloorDbfs + clip, 1.0) << i;
  }
}

// The controller takes any centre and span. A narrow-band sweep that stops
// below about -5.4 MHz has fewer working slots than the image-rejecting low
// band has steps: those steps are measured but stored nowhere (the address
// sanitizer watches the arrays), and the sweep completes.
TEST_F(PanelFastSweepTest, NarrowBandSweepFarBelowZeroStaysInsideItsArrays) {
  Start(915e6);
  for (int rbwIndex : {4, 8}) {
    controller_->autoRbw = rbwIndex == 8;
    controller_->rbwIndex = rbwIndex;
    controller_->SetCenterAndSpan(-7e6, 2e6);
    controller_->SetupForSweep();
    ASSERT_EQ(controller_->sweepMode, 1);
    ASSERT_EQ(controller_->rbwIndex, rbwIndex);
    ASSERT_TRUE(controller_->imageReject);
    EXPECT_EQ(controller_->DoSweep(), 0) << rbwIndex;
  }
}

}  // namespace
}  // namespace panel_test
