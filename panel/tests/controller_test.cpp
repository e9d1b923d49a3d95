#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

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

constexpr double kControllerToneHz = 915e6;
constexpr double kControllerToneAmplitude = 0.5;  // of full scale at the input

class PanelControllerTest : public panel_test::PanelFixture {
 protected:
  // An opened controller on a unit with one tone, both calibration files there.
  CMyVantrel& Start() {
    AttachUnit({{kControllerToneHz, kControllerToneAmplitude}});
    WriteCalibration();
    controller_ = std::make_unique<CMyVantrel>();
    EXPECT_EQ(controller_->Initialize(), 0);
    return *controller_;
  }

  // The tone's level as the unit digitizes it (its attenuator in 5 dB steps)
  // on the full-scale level the sweep used, dBm.
  double ExpectedToneDbm() const {
    const double atten = controller_->attenIndex;
    const double relative = 20.0 * std::log10(kControllerToneAmplitude) - 5.0 * atten;
    return relative + panel::mp_corrections->CalcIFClip(controller_->centerFreq, panel::mp_usbi->GetSensitivity(),
                                                        controller_->attenIndex, false, false);
  }

  int PeakIndex() const {
    const double* trace = controller_->maxTrace.get();
    return static_cast<int>(std::max_element(trace, trace + controller_->sweepLength) - trace);
  }

  std::unique_ptr<CMyVantrel> controller_;
};

TEST_F(PanelControllerTest, StartUpStatuses) {
  struct Case {
    const char* name;
    bool unit, qvx, block;
    int expected;
  };
  const Case cases[] = {{"all_there", true, true, true, 0},
                        {"block_file_missing", true, true, false, 98},
                        {"qvx_missing", true, false, true, 99},
                        {"no_analyzer", false, true, true, panel::kOpenFailed}};
  for (const Case& c : cases) {
    sim::ftdi::ResetBus();
    std::remove("12345678.qvx");
    std::remove("D12345678.bin");
    if (c.unit) AttachUnit();
    if (c.qvx) WriteQvx();
    if (c.block) WriteTemperatureFile();
    CMyVantrel controller;
    EXPECT_EQ(controller.Initialize(), c.expected) << c.name;
    if (c.unit) {
      EXPECT_EQ(controller.serialNumber, panel_test::kSerial) << c.name;
    }
  }
}

TEST_F(PanelControllerTest, TemperatureReachesTheCorrections) {
  Start();
  EXPECT_DOUBLE_EQ(controller_->ReadTemperature(), 25.0);
  EXPECT_DOUBLE_EQ(panel::mp_corrections->temperature, 25.0);
}

TEST_F(PanelControllerTest, AutomaticBandwidthsFollowTheSpan) {
  Start();
  struct Case {
    double span;
    int rbw;
  };
  for (const Case& c : {Case{20e6, 5}, Case{1e6, 8}, Case{100e3, 13}, Case{1e3, 20}, Case{4.4e9, 3}}) {
    controller_->SetCenterAndSpan(915e6, c.span);
    controller_->CheckRBWVBW();
    EXPECT_EQ(controller_->rbwIndex, c.rbw) << c.span;
    EXPECT_EQ(controller_->vbwIndex, c.rbw) << c.span;
  }
  EXPECT_EQ(controller_->narrowestRbwIndex, 3);
  EXPECT_EQ(controller_->widestRbwIndex, 3);
}

TEST_F(PanelControllerTest, ClockAvoidsTheDigitizerSpurs) {
  Start();
  const std::pair<double, int> cases[] = {{70e6, 1}, {630e6, 2}, {915e6, 0}, {23.4e6, 1}, {50e3, 0}};
  for (const auto& [centre, clock] : cases) {
    controller_->SetCenterAndSpan(centre, 1e6);
    EXPECT_EQ(controller_->SetBestClock(), clock) << centre;
    EXPECT_EQ(panel::mp_usbi->clockSelect, clock) << centre;
  }
}

TEST(PanelGainChoiceTest, ReferenceAgainstFullScale) {
  const double clip = 10.0;
  EXPECT_EQ(panel::ChooseGain(clip - 5.0, clip), panel::kMidGain);
  EXPECT_EQ(panel::ChooseGain(clip - 4.9, clip), panel::kLowGain);
  EXPECT_EQ(panel::ChooseGain(clip - 17.1, clip), panel::kHighGain);
  EXPECT_EQ(panel::ChooseGain(clip - 17.0, clip), panel::kMidGain);
}

TEST_F(PanelControllerTest, SettingsAlreadySentAreHandedOverOnce) {
  Start();
  controller_->SetCenterAndSpan(915e6, 20e6);
  controller_->SetupForSweep();
  ClearCommands();
  controller_->SetupForSweep();
  // Only what is always sent goes out again: the IF choice and the fast
  // sweep's synthesizer word.
  for (const Bytes& command : Commands()) {
    EXPECT_TRUE(command[0] == 'F' || command[0] == 'L') << static_cast<char>(command[0]);
  }
  // A new reference level changes the gain once.
  controller_->refLevel = -30.0;
  ClearCommands();
  controller_->SetupForSweep();
  auto gainWrites = [this] {
    const std::vector<Bytes> commands = Commands();
    return std::count_if(commands.begin(), commands.end(), [](const Bytes& c) { return c[0] == 'I'; });
  };
  EXPECT_GT(gainWrites(), 0);
  ClearCommands();
  controller_->SetupForSweep();
  EXPECT_EQ(gainWrites(), 0);
}

TEST_F(PanelControllerTest, SlowSweepShowsTheToneAtItsLevelInTheCentreBin) {
  Start();
  // A span at decimation 1: the simulated unit does not decimate.
  controller_->SetCenterAndSpan(kControllerToneHz, 200e3);
  controller_->SetupForSweep();
  ASSERT_EQ(controller_->sweepMode, 0);
  ASSERT_EQ(controller_->decimation, 1);
  EXPECT_EQ(controller_->rbwIndex, 12);
  EXPECT_EQ(controller_->DoSweep(), 0);
  const int centre = controller_->sweepLength / 2;
  EXPECT_NEAR(PeakIndex(), centre, 1);
  // The decimator's droop correction adds 0.6 dB at the IF centre.
  EXPECT_NEAR(panel::mW2dBm(controller_->maxTrace[PeakIndex()]), ExpectedToneDbm() + 0.6, 0.3);
  // Far from the tone the trace lies at the floor.
  EXPECT_LT(panel::mW2dBm(controller_->maxTrace[10]), ExpectedToneDbm() - 60.0);
}

TEST_F(PanelControllerTest, SlowSweepOfAToneOffCentre) {
  Start();
  controller_->SetCenterAndSpan(kControllerToneHz - 40e3, 200e3);
  controller_->SetupForSweep();
  ASSERT_EQ(controller_->DoSweep(), 0);
  const double binWidth = controller_->binWidth;
  const int expected = controller_->sweepLength / 2 + static_cast<int>(std::lround(40e3 / binWidth));
  EXPECT_NEAR(PeakIndex(), expected, 1);
  EXPECT_NEAR(controller_->GetFrequencyFromIdx(PeakIndex()), kControllerToneHz, 2 * binWidth);
}

TEST_F(PanelControllerTest, FastSweepShowsTheToneAtItsLevel) {
  Start();
  controller_->SetCenterAndSpan(kControllerToneHz, 20e6);
  controller_->SetupForSweep();
  ASSERT_EQ(controller_->sweepMode, 1);
  EXPECT_EQ(controller_->sweepLength, 1318);
  EXPECT_EQ(controller_->DoSweep(), 0);
  const int centre = controller_->sweepLength / 2;
  EXPECT_NEAR(PeakIndex(), centre, 1);
  // The per-bin droop correction lies between -0.25 and +0.6 dB.
  EXPECT_NEAR(panel::mW2dBm(controller_->maxTrace[PeakIndex()]), ExpectedToneDbm() + 0.2, 0.5);
  EXPECT_LT(panel::mW2dBm(controller_->maxTrace[100]), ExpectedToneDbm() - 50.0);
}

TEST_F(PanelControllerTest, FailedCaptureIsReportedOnce) {
  Start();
  controller_->SetCenterAndSpan(kControllerToneHz, 100e3);
  controller_->SetupForSweep();
  unit_->LimitDataBytes(100);
  EXPECT_EQ(controller_->DoSweep(), panel::kCaptureFailed);
  unit_->LimitDataBytes(-1);
  EXPECT_EQ(controller_->DoSweep(), 0);
}

// New settings whose writes failed (the unit unplugged during the sweep),
// then the unit back and the next sweep run without a new set-up, as the
// window does. The simulated unit keeps what it had before: the tone is at
// the new centre, the attenuator at its new step and the gain registers and
// the open's synthesizer word written only if the whole set-up goes out
// again.
TEST_F(PanelControllerTest, SweepAfterFailedWritesSetsTheUnitUpAgain) {
  Start();
  controller_->SetCenterAndSpan(kControllerToneHz - 50e6, 200e3);
  controller_->SetupForSweep();
  ASSERT_EQ(controller_->DoSweep(), 0);

  sim::ftdi::SetUnplugged(unit_->Bridge(), true);
  controller_->attenIndex = 1;
  controller_->SetCenterAndSpan(kControllerToneHz, 200e3);
  controller_->SetupForSweep();
  EXPECT_EQ(controller_->DoSweep(), panel::kCaptureFailed);

  sim::ftdi::SetUnplugged(unit_->Bridge(), false);
  ClearCommands();
  ASSERT_EQ(controller_->DoSweep(), 0);
  EXPECT_EQ(unit_->AttenIndex(), 1);
  const std::vector<Bytes> commands = Commands();
  const Bytes gainRegister6 = {'I', 0x06}, gainRegister12 = {'I', 0x0C}, synthesizerR2 = {'L', 0x00, 0x00, 0x4C, 0x42};
  for (const Bytes& start : {gainRegister6, gainRegister12, synthesizerR2}) {
    const bool sent = std::any_of(commands.begin(), commands.end(), [&](const Bytes& c) {
      return c.size() >= start.size() && std::equal(start.begin(), start.end(), c.begin());
    });
    EXPECT_TRUE(sent) << start[0] << static_cast<int>(start[1]);
  }
  EXPECT_NEAR(PeakIndex(), controller_->sweepLength / 2, 1);
  EXPECT_NEAR(panel::mW2dBm(controller_->maxTrace[PeakIndex()]), ExpectedToneDbm() + 0.6, 0.3);
}

TEST_F(PanelControllerTest, SpansTooWideForTheTracesAreDrawnWithFewerPoints) {
  Start();
  controller_->SetCenterAndSpan(4e9, 8e9);
  controller_->sweepQuality = 4;  // keeps the fast sweep at its finest points
  controller_->SetupForSweep();
  EXPECT_LT(controller_->sweepLength, panel::kTracePoints);
}

// The narrowest span the controls reach, at the edges of the range too:
// each sweep completes with a trace of levels.
TEST_F(PanelControllerTest, NarrowestSpanSweepsEverywhere) {
  Start();
  for (const double span : {1000.0}) {
    for (const double center : {1.0 + span / 2, kControllerToneHz, 4.4e9 - span / 2}) {
      controller_->SetCenterAndSpan(center, span);
      controller_->SetupForSweep();
      ASSERT_EQ(controller_->DoSweep(), 0) << span << " Hz at " << center;
      const double* trace = controller_->maxTrace.get();
      EXPECT_TRUE(std::all_of(trace, trace + controller_->sweepLength, [](double p) { return std::isfinite(p); }))
          << span << " Hz at " << center;
    }
  }
}

TEST(PanelPowerUnitsTest, MilliwattsToDbm) {
  EXPECT_EQ(panel::mW2dBm(0.0), -200.0);
  EXPECT_EQ(panel::mW2dBm(-1.0), -200.0);
  EXPECT_DOUBLE_EQ(panel::mW2dBm(1.0), 0.0);
  EXPECT_DOUBLE_EQ(panel::dBm2mW(0.0), 10.0);
}

}  // namespace

namespace {

TEST_F(PanelControllerTest, ChannelPowersOfTheTrace) {
  Start();
  controller_->sweepLength = 101;
  controller_->binWidth = 10e3;
  controller_->channelWidth = 100e3;  // bins 45 .. 55 around the centre bin 50
  controller_->channelOffset = 200e3;
  std::fill(controller_->minTrace.get(), controller_->minTrace.get() + 101, 1e-3);
  std::fill(controller_->maxTrace.get(), controller_->maxTrace.get() + 101, 3e-3);
  // 11 bins of a 2e-3 mW mean, less the window's noise width.
  EXPECT_NEAR(controller_->GetCP(), 10 * std::log10(11 * 2e-3) - 5.8, 1e-9);
  EXPECT_NEAR(controller_->GetACPL(), controller_->GetCP(), 1e-9);
  EXPECT_NEAR(controller_->GetACPR(), controller_->GetCP(), 1e-9);
  controller_->channelOffset = 480e3;  // the upper channel leaves the trace
  EXPECT_EQ(controller_->GetACPR(), -199.9);
}

TEST_F(PanelControllerTest, ExternalReferenceOnceTheUnitReportsItTwice) {
  sim::kq::KqSetup setup;
  setup.serial = std::to_string(panel_test::kSerial);
  setup.externalReference = true;
  unit_ = sim::kq::AttachKq(std::move(setup)).model;
  WriteCalibration();
  controller_ = std::make_unique<CMyVantrel>();
  ASSERT_EQ(controller_->Initialize(), 0);
  panel::mp_corrections->timebaseRatio = 1.00001;
  ClearCommands();
  EXPECT_EQ(controller_->SetExternalRef(), 1);
  EXPECT_EQ(Commands(), (std::vector<Bytes>{{'C', 2}, {'C', 2}, {'C', 1}}));
  EXPECT_EQ(panel::mp_usbi->extRefInUse, 1);
  EXPECT_EQ(panel::mp_corrections->timebaseRatio, 1.0);
}

}  // namespace
}  // namespace panel_test
