// Sweeps end to end: the exports configure and fetch, the simulated YQ70
// places tones at the frequencies it decodes from the words it was sent, and
// the trace must show each at its bin and level (flat calibration: a tone of
// P dBm reads P dBm). Also the statuses a sweep reports.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "sim/yq/signal_source.h"
#include "yq/core/api/device_table.h"
#include "yq/core/device/yq_device.h"
#include "yq/engines/sweep/engine_sweep.h"
#include "yq/engines/sweep/sweep_plan.h"
#include "yq/tests/device/device_fixture.h"

namespace yq::testing {
namespace {

// RBW 30 kHz with the flat-top window: 8192 bins of 7.5 kHz, a step's low
// edge always on that grid.
constexpr double kRBW = 30000.0;
constexpr double kBin = 7500.0;
constexpr double kToneDbm = -20.0;

struct Trace {
  std::vector<float> min, max;
  double start = 0.0, binSize = 0.0;
  YqStatus status = yqNoError;

  // Index and value of the highest point of the maximum trace.
  std::pair<int, float> Peak() const {
    const auto it = std::max_element(max.begin(), max.end());
    return {static_cast<int>(it - max.begin()), *it};
  }
};

class SweepTest : public DeviceTest {
 protected:
  void SetUp() override { Open(SignedImage()); }

  void Open(const Image& image) {
    if (handle_ >= 0) yqCloseDevice(handle_);
    handle_ = OpenUnit(image);
    ASSERT_GE(handle_, 0);
    Analyzer().SetSampleSource(source_);
  }

  // Sweeps start .. stop once; the start is on the 7.5 kHz grid.
  Trace Sweep(double start, double stop, YqScale scale = yqScaleLog) {
    EXPECT_EQ(yqSetSweepStartStop(handle_, start, stop), yqNoError);
    EXPECT_EQ(yqSetSweepCoupling(handle_, kRBW, kRBW, 1e-6), yqNoError);
    EXPECT_EQ(yqSetSweepWindow(handle_, yqWindowFlatTop), yqNoError);
    EXPECT_EQ(yqSetSweepScale(handle_, scale), yqNoError);
    EXPECT_EQ(yqConfigure(handle_, yqModeSweeping), yqNoError);
    Trace trace;
    int size = 0;
    EXPECT_EQ(yqGetSweepParameters(handle_, nullptr, nullptr, &trace.start, &trace.binSize, &size), yqNoError);
    EXPECT_GT(size, 0);
    trace.min.assign(static_cast<size_t>(size), -999.0f);
    trace.max.assign(static_cast<size_t>(size), -999.0f);
    trace.status = yqGetSweep(handle_, trace.min.data(), trace.max.data(), nullptr);
    return trace;
  }

  std::shared_ptr<sim::yq::SignalSource> source_ = std::make_shared<sim::yq::SignalSource>();
  int handle_ = -1;
};

TEST_F(SweepTest, TonesAppearAtTheirBinAndLevel) {
  struct Case {
    const char* where;
    double tone, start, stop;
  };
  const Case cases[] = {
      {"step 1, sampled directly and mirrored", 10e6, 134 * kBin, 30e6},
      {"step 10, just below the seam with step 11", 299.5e6, 38800 * kBin, 310e6},
      {"step 41", 1.234e9, 160000 * kBin, 1.25e9},
      {"step 488, near the top", 14.99e9, 1998000 * kBin, 15e9},
  };
  source_->SetNoise(-80.0);
  for (const Case& c : cases) {
    source_->SetTones({{c.tone, kToneDbm}});
    const Trace trace = Sweep(c.start, c.stop);
    ASSERT_EQ(trace.status, yqNoError) << c.where;
    ASSERT_DOUBLE_EQ(trace.binSize, kBin);
    const auto [index, level] = trace.Peak();
    // The tone lies a third of a bin above a grid point: the flat top's peak
    // is that point.
    EXPECT_EQ(index, static_cast<int>(std::floor((c.tone - c.start) / kBin + 0.5))) << c.where;
    EXPECT_NEAR(level, kToneDbm, 0.3) << c.where;
    EXPECT_EQ(trace.min[static_cast<size_t>(index)], level) << "average detector: min = max";
    // Away from the tone only the noise floor and the window's far sidelobes.
    EXPECT_LT(trace.max[static_cast<size_t>(index + 40)], kToneDbm - 80.0) << c.where;
  }
  EXPECT_EQ(Analyzer().UnhandledWords(), 0u);
}

TEST_F(SweepTest, LinearScaleReadsMillivolts) {
  source_->SetTones({{1.234e9, kToneDbm}});
  const Trace trace = Sweep(160000 * kBin, 1.25e9, yqScaleLin);
  ASSERT_EQ(trace.status, yqNoError);
  const float expected = 223.6f * std::pow(10.0f, kToneDbm / 20.0f);
  EXPECT_NEAR(trace.Peak().second, expected, expected * 0.035f);  // 0.3 dB
}

TEST_F(SweepTest, RFCorrectionOfAStepMovesItsReading) {
  constexpr int kStep = 41;  // 1221.12 .. 1251.84 MHz
  sim::yq::CalImageBuilder builder;
  builder.Flat().Date(kCalDate);
  for (int slot = 0; slot < sim::yq::CalImageBuilder::kSlots; ++slot) builder.RFCorrection(slot, 0, kStep, 1.5f);
  Open(builder.Sign().Bytes());

  source_->SetTones({{1.234e9, kToneDbm}, {1.26e9, kToneDbm}});
  const Trace trace = Sweep(160000 * kBin, 1.27e9);
  ASSERT_EQ(trace.status, yqNoError);
  auto levelAt = [&](double f) {
    const auto i = static_cast<size_t>(std::floor((f - trace.start) / kBin + 0.5));
    return trace.max[i];
  };
  EXPECT_NEAR(levelAt(1.234e9), kToneDbm + 1.5, 0.3) << "the corrected step";
  EXPECT_NEAR(levelAt(1.26e9), kToneDbm, 0.3) << "the next step keeps its level";
}

TEST_F(SweepTest, TimedOutTransfersReportTheLostConnection) {
  source_->SetTones({{1.234e9, kToneDbm}});
  ASSERT_EQ(Sweep(160000 * kBin, 1.25e9).status, yqNoError);
  sim::yq::InstrumentFaults faults;
  faults.stopsAnswering = true;
  Analyzer().SetFaults(faults);
  std::vector<float> trace(64);
  int size = 0;
  ASSERT_EQ(yqGetSweepParameters(handle_, nullptr, nullptr, nullptr, nullptr, &size), yqNoError);
  trace.resize(static_cast<size_t>(size));
  EXPECT_EQ(yqGetSweep(handle_, trace.data(), trace.data(), nullptr), yqConnectionLostErr);
}

TEST_F(SweepTest, UnitFlagsBecomeWarnings) {
  source_->SetTones({{1.234e9, kToneDbm}});
  ASSERT_EQ(Sweep(160000 * kBin, 1.25e9).status, yqNoError);
  struct Case {
    bool overflow, lost;
    YqStatus expected;
  };
  for (const Case c : {Case{true, false, yqADCOverflow}, Case{true, true, yqUncalData}, Case{false, false, yqNoError}}) {
    sim::yq::InstrumentFaults faults;
    faults.adcOverflow = c.overflow;
    faults.dataLost = c.lost;
    Analyzer().SetFaults(faults);
    std::vector<float> trace(1u << 16);
    EXPECT_EQ(yqGetSweep(handle_, trace.data(), nullptr, nullptr), c.expected);
  }
  Analyzer().SetFaults({.badAuxMagic = true});
  std::vector<float> trace(1u << 16);
  EXPECT_EQ(yqGetSweep(handle_, nullptr, trace.data(), nullptr), yqFramingErr);
}

// The engine on its own, on an idle device: one sweep at a time.
TEST_F(SweepTest, OneSweepAtATime) {
  // A configuration takes the temperature the drift warning compares with.
  ASSERT_EQ(yqConfigure(handle_, yqModeSweeping), yqNoError);
  ASSERT_EQ(yqAbort(handle_), yqNoError);
  YqDevice* device = yqapi::Devices().At(handle_);
  ASSERT_NE(device, nullptr);
  YqSweepSettings settings;
  settings.startFreq = 1.2e9;
  settings.stopFreq = 1.25e9;
  SweepSetup setup;
  YqCommand commands;
  SweepBinOffsets offsets;
  BuildSweepPlan(settings, {}, device->Corrections(), device->FrontEnd(), setup, commands, offsets);
  std::unique_ptr<EngineSweep> engine;
  ASSERT_EQ(EngineSweep::Create(*device, settings, setup, commands, engine), yqNoError);

  std::vector<float> trace(static_cast<size_t>(settings.sweepSize), 7.0f);
  EXPECT_EQ(engine->FinishSweep(trace.data(), trace.data(), nullptr), yqNoError);
  EXPECT_EQ(trace.front(), 7.0f) << "nothing started: nothing written";

  EXPECT_EQ(engine->StartSweep(), yqNoError);
  EXPECT_EQ(engine->StartSweep(), yqSweepAlreadyActiveErr);
  int64_t time = 0;
  EXPECT_EQ(engine->FinishSweep(trace.data(), nullptr, &time), yqNoError);
  EXPECT_NE(trace.front(), 7.0f);
  EXPECT_GT(time, 0);
  EXPECT_EQ(engine->StartSweep(), yqNoError) << "finished: the next one starts";
  EXPECT_EQ(engine->FinishSweep(nullptr, nullptr, nullptr), yqNoError);
}

}  // namespace
}  // namespace yq::testing
