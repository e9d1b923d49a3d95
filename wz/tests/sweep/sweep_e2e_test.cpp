// Sweeps through the exports against simulated units whose RF world holds a
// tone: the tone at its bin and level on every model and band kind
// (mirrored bands, band zero sampled directly, the WZ50C's retuned band 8),
// at a narrow RBW whose frames are split across threads, with noise reject,
// across reference levels; the WZ50A's residual steps and IF
// self-calibration; an abort from another thread during a fetch.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "sim/wz/signal_source.h"
#include "wz/core/device/wz_device_50a.h"
#include "wz/tests/sweep/tone_sweep_fixture.h"

namespace wz_test {
using namespace wz;
namespace {

using sim::wz::Model;

class WzSweep : public ToneSweepTest {
 protected:
  struct Peak {
    int index = -1;
    double level = 0.0;
    double expectedIndex = 0.0;
  };

  // One sweep; where its peak is, and where the tone should be.
  static Peak Sweep(double tone) {
    EXPECT_EQ(wzInitiate(0, wzModeSweeping, 0), wzNoError);
    uint32_t length = 0;
    double binSize = 0.0;
    double start = 0.0;
    EXPECT_EQ(wzQueryTraceInfo(0, &length, &binSize, &start), wzNoError);
    std::vector<double> min(length);
    std::vector<double> max(length);
    EXPECT_EQ(wzFetchTrace(0, length, min.data(), max.data()), wzNoError);
    Peak peak;
    if (length == 0) return peak;
    peak.index = static_cast<int>(std::max_element(max.begin(), max.end()) - max.begin());
    peak.level = max[static_cast<size_t>(peak.index)];
    peak.expectedIndex = (tone - start) / binSize;
    EXPECT_NEAR(min[static_cast<size_t>(peak.index)], peak.level, 1e-9);  // averaged: min equals max
    return peak;
  }
};

TEST_F(WzSweep, ToneAppearsAtItsBinAndLevelOnEveryModel) {
  struct Case {
    double center;
    double tone;
    const char* what;
  };
  // One open unit a model, its input holding the tones of all its cases.
  struct ModelCases {
    Model model;
    std::vector<Case> cases;
  };
  const ModelCases models[] = {
      {Model::kWZ50A,
       {{1000e6, 1003.13e6, "WZ50A hardware band 0"}, {3500e6, 3503.37e6, "WZ50A hardware band 2, 200 kHz words"}}},
      {Model::kWZ50C1, {{2200e6, 2203.77e6, "WZ50C rev 1 band 2, inverted"}}},
      {Model::kWZ50C2,
       {{100e6, 103.31e6, "WZ50C rev 2 band 1, inverted"},
        {5710e6, 5704.41e6, "WZ50C band 8, LO moved up 1.6 MHz"},
        {8e6, 5.13e6, "WZ50C band 0, sampled directly"}}},
      {Model::kWZ50D, {{900e6, 903.13e6, "WZ50D band 6"}, {20e6, 23.3e6, "WZ50D band 0 above 10 MHz"}}},
  };
  for (const ModelCases& m : models) {
    SCOPED_TRACE(static_cast<int>(m.model));
    sim::usb::Bus::UnplugAll();
    std::vector<double> tones;
    for (const Case& c : m.cases) tones.push_back(c.tone);
    const auto unit = OpenWithTones(m.model, tones);
    for (const Case& c : m.cases) {
      SCOPED_TRACE(c.what);
      Configure(c.center, 12e6);
      const Peak peak = Sweep(c.tone);
      EXPECT_NEAR(peak.index, peak.expectedIndex, 1.0);
      EXPECT_NEAR(peak.level, ExpectedLevel(), 0.2);
    }
    wzCloseDevice(0);
  }
}

// A 1 kHz RBW needs frames longer than one thread transforms in time; two
// threads share each, one half of the transform and of the bins each (the
// bands here invert, so the halves also swap places).
TEST_F(WzSweep, NarrowRbwToneOnFramesSplitAcrossTwoThreads) {
  struct Case {
    double center;
    double tone;
    const char* what;
  };
  const Case cases[] = {
      {1000e6, 1003.13e6, "band 2, the tone in the upper half of the trace"},
      {100e6, 96.69e6, "band 1, the tone in the lower half"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::usb::Bus::UnplugAll();
    const auto unit = OpenWithTone(Model::kWZ50C2, c.tone);
    Configure(c.center, 20e6, false, 1e3);
    const Peak peak = Sweep(c.tone);
    EXPECT_NEAR(peak.index, peak.expectedIndex, 1.0);
    EXPECT_NEAR(peak.level, ExpectedLevel(), 0.2);
    wzCloseDevice(0);
  }
}

TEST_F(WzSweep, NoiseRejectSweepKeepsTheTone) {
  struct Case {
    Model model;
    double center;
    double tone;
    const char* what;
  };
  const Case cases[] = {
      {Model::kWZ50A, 1500e6, 1507.31e6, "WZ50A"},
      {Model::kWZ50C2, 1500e6, 1507.31e6, "WZ50C"},
      {Model::kWZ50C2, 12e6, 5.13e6, "WZ50C from band 0, which has no image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::usb::Bus::UnplugAll();
    const auto unit = OpenWithTone(c.model, c.tone);
    Configure(c.center, 16e6, true);
    const Peak peak = Sweep(c.tone);
    EXPECT_NEAR(peak.index, peak.expectedIndex, 1.0);
    EXPECT_NEAR(peak.level, ExpectedLevel(), 0.2);
    wzCloseDevice(0);
  }
}

// A span whose stop lies past the top of a step at its start, with noise
// reject off: the trace reaches the stop, and a tone just below the stop
// shows at its bin.
TEST_F(WzSweep, TraceReachesTheStopOfASpanEndingInsideAStep) {
  struct Case {
    Model model;
    double center;
    double span;
    double tone;
  };
  const Case cases[] = {
      {Model::kWZ50A, 998.5e6, 22e6, 1007.31e6},
      {Model::kWZ50C2, 998.5e6, 22e6, 1007.31e6},
      {Model::kWZ50C2, 1000.7e6, 22e6, 1011.03e6},
      {Model::kWZ50D, 988.7e6, 40e6, 1006.37e6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.center);
    sim::usb::Bus::UnplugAll();
    const auto unit = OpenWithTone(c.model, c.tone);
    Configure(c.center, c.span);
    const Peak peak = Sweep(c.tone);
    uint32_t length = 0;
    double binSize = 0.0;
    double start = 0.0;
    ASSERT_EQ(wzQueryTraceInfo(0, &length, &binSize, &start), wzNoError);
    EXPECT_GE(start + (length - 1) * binSize, c.center + c.span / 2 - binSize);
    EXPECT_NEAR(peak.index, peak.expectedIndex, 1.0);
    EXPECT_NEAR(peak.level, ExpectedLevel(), 0.2);
    wzCloseDevice(0);
  }
}

TEST_F(WzSweep, LevelsHoldAcrossReferenceLevels) {
  for (Model model : {Model::kWZ50A, Model::kWZ50C2}) {
    SCOPED_TRACE(static_cast<int>(model));
    sim::usb::Bus::UnplugAll();
    const auto unit = OpenWithTone(model, 707.7e6);
    Configure(700e6, 20e6);
    ASSERT_EQ(wzConfigureGain(0, 1), wzNoError);
    std::vector<uint8_t> attenuations;
    for (double reference : {-30.0, -10.0, 10.0}) {
      SCOPED_TRACE(reference);
      ASSERT_EQ(wzConfigureLevel(0, reference, -1), wzNoError);
      const Peak peak = Sweep(707.7e6);
      EXPECT_NEAR(peak.level, ExpectedLevel(), 0.2);
    }
    wzCloseDevice(0);
  }
}

TEST_F(WzSweep, WZ50ASweepLooksAsideAtItsResidualSpurs) {
  const auto unit = OpenWithTone(Model::kWZ50A, 1000.3e6);
  ASSERT_EQ(wzConfigureCenterSpan(0, 1265e6, 2470e6), wzNoError);  // 30 MHz .. 2.5 GHz
  ASSERT_EQ(wzConfigureSweepCoupling(0, 300e3, 300e3, 0.001, 1, 0), wzNoError);
  ASSERT_EQ(wzConfigureAcquisition(0, 1, 0), wzNoError);
  const Peak peak = Sweep(1000.3e6);
  const auto& device = static_cast<const Device50A&>(DeviceOf(0));
  ASSERT_EQ(device.Residuals().count, 2);
  EXPECT_EQ(device.Residuals().residualIndices[0], 0);  // 40 MHz
  EXPECT_EQ(device.Residuals().residualIndices[1], 1);  // 2240 MHz
  const auto sweeps = Commands(*unit, sim::wz::kConfigure);
  ASSERT_FALSE(sweeps.empty());
  const auto& groups = sweeps.back().groups;
  ASSERT_GE(groups.size(), 4u);
  EXPECT_EQ(groups[0].steps, 1);
  EXPECT_EQ(groups[1].steps, 1);
  EXPECT_NEAR(peak.index, peak.expectedIndex, 1.0);
  EXPECT_NEAR(peak.level, ExpectedLevel(), 0.3);
}

TEST_F(WzSweep, WZ50ASelfCalibrationFindsTheIFEdgesTheUnitShaped) {
  sim::wz::UnitOptions options;
  options.model = Model::kWZ50A;
  options.serial = sim::wz::SerialText(10000001);
  // The IF filter drops 6 dB below point 40 and above point 540.
  options.ifResponse = [](int point) { return point < 40 || point > 540 ? -6.0 : 0.0; };
  const auto unit = sim::wz::UsbUnit::Plug(std::move(options));
  int32_t device = -1;
  ASSERT_EQ(wzOpenDevice(&device), wzNoError);
  const double expected = ((39 + 541) / 2 - 288) * 39062.5 / 20e6;
  EXPECT_DOUBLE_EQ(DeviceOf(device).GetSweepInfo().ifCenterFraction, expected);
}

// RBWs too narrow for the 80 MS/s transform on a narrow span: one LO
// position on the 400 kHz grid and a host down-conversion by 16 at the
// centre's offset from it.
TEST_F(WzSweep, WZ50ANarrowSweepFindsTheToneOnAndOffTheLOGrid) {
  struct Case {
    double center;
    double tone;
    bool rejection;
  };
  for (const Case c : {Case{1000e6, 1000.0023e6, false}, Case{1000.1234e6, 1000.1257e6, false},
                       Case{1000.1234e6, 1000.1257e6, true}}) {
    SCOPED_TRACE(testing::Message() << c.center << (c.rejection ? " noise reject" : ""));
    sim::usb::Bus::UnplugAll();
    const auto unit = OpenWithTone(Model::kWZ50A, c.tone);
    Configure(c.center, 200e3, c.rejection);
    ASSERT_EQ(wzConfigureSweepCoupling(0, 1e3, 1e3, 0.001, 1, c.rejection ? 1 : 0), wzNoError);
    const Peak peak = Sweep(c.tone);
    EXPECT_EQ(DeviceOf(0).GetSweepInfo().narrowFactor, 16);
    EXPECT_NEAR(peak.index, peak.expectedIndex, 1.0);
    EXPECT_NEAR(peak.level, ExpectedLevel(), 0.2);
    wzCloseDevice(0);
  }
}

TEST_F(WzSweep, AbortFromAnotherThreadWakesAFetchWaitingForData) {
  const auto unit = OpenWithTone(Model::kWZ50C2, 900e6);
  Configure(900e6, 100e6);
  ASSERT_EQ(wzConfigureSweepCoupling(0, 300e3, 300e3, 0.2, 1, 0), wzNoError);
  ASSERT_EQ(wzInitiate(0, wzModeSweeping, 0), wzNoError);
  const size_t sweepsBefore = Commands(*unit, sim::wz::kConfigure).size();
  sim::wz::UnitFaults hold;
  hold.holdData = true;
  unit->SetFaults(hold);
  wzStatus fetched = wzNoError;
  std::thread fetch([&] {
    std::vector<float> min(100000);
    std::vector<float> max(100000);
    fetched = wzFetchTrace_32f(0, 100000, min.data(), max.data());
  });
  ASSERT_TRUE(WaitForCommands(*unit, sim::wz::kConfigure, sweepsBefore + 1));
  EXPECT_EQ(wzAbort(0), wzNoError);
  fetch.join();
  EXPECT_EQ(fetched, wzAbortedErr);
  unit->SetFaults({});
  // The device is idle and sweeps again.
  Configure(900e6, 12e6);
  const Peak peak = Sweep(900e6);
  EXPECT_NEAR(peak.level, ExpectedLevel(), 0.2);
}

}  // namespace
}  // namespace wz_test
