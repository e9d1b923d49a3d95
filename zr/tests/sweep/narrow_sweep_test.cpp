// The narrow-span sweep: its plan against the worked geometry and the edge
// rules, then whole acquisitions against a simulated ZR80A streaming a tone.

#include "zr/engines/narrow_sweep/narrow_sweep_engine.h"

#include <gtest/gtest.h>
#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "sim/zr/iq_stream_synth.h"
#include "zr/core/settings/settings.h"
#include "zr/engines/narrow_sweep/narrow_sweep_plan.h"
#include "zr/tests/support/heap_in_use.h"
#include "zr/tests/realtime/realtime_test_host.h"

namespace zr_test {

using namespace zr;

namespace {


// Sweep settings with VBW = RBW and a sweep time too short to add samples.
ZrSweepSettings Settings(double center, double span, double rbw) {
  auto s = SettingsAt<ZrSweepSettings>(center, span, rbw);
  s.vbw = rbw;
  s.sweepTime = 1e-6;
  return s;
}

NarrowSweepPlan Plan(ZrSweepSettings& s, ZrDeviceType type = zrDeviceTypeZR80A,
                     bool preselector = false) {
  TestHost host(type, preselector);
  return PlanNarrowSweep(host.PlanRecord(), s);
}

// The arguments of the list's stream-start words (opcode 0x13 with a
// decimation), in order.
std::vector<uint32_t> StreamStarts(const CommandList& list) {
  std::vector<uint32_t> starts;
  for (int p = 0; p < list.GetCommandCount(); ++p) {
    for (int i = 0; i < CommandList::kPacketBytes / 4; ++i) {
      uint32_t word;
      std::memcpy(&word, list.GetCommandPtr(p) + 4 * i, 4);
      if ((word >> 24) == 0x13 && ((word >> 16) & 0xFF) != 0) starts.push_back(word);
    }
  }
  return starts;
}

TEST(NarrowSweepPlanTest, WorkedGeometry) {
  ZrSweepSettings s = Settings(1e9, 100e3, 100);
  const NarrowSweepPlan plan = Plan(s);
  EXPECT_EQ(plan.decimation, 256);
  EXPECT_EQ(plan.hardwareDecimation, 8);
  EXPECT_EQ(plan.softwareDecimation, 32);
  const SweepSetup& u = plan.setup;
  EXPECT_EQ(u.windowLength, 3946);
  EXPECT_EQ(u.fftSize, 4096);
  EXPECT_EQ(u.zeroPad, 150);
  EXPECT_EQ(u.usedBins, 3200);
  EXPECT_EQ(u.firstUsedBin, 448);
  EXPECT_EQ(u.averages, 1);
  EXPECT_EQ(u.unitsPerPass, 65);
  EXPECT_EQ(u.startBin, 998);
  EXPECT_DOUBLE_EQ(s.binSize, 47.6837158203125);
  EXPECT_EQ(s.sweepSize, 2100u);
  EXPECT_NEAR(s.actualRBW, 100.042, 0.001);
  EXPECT_NEAR(s.actualStartFreq, 999949932.098, 0.001);
  EXPECT_EQ(plan.sweepList.GetTotalXferCount(), 68u) << "65 plus 3 single fetches";
  EXPECT_EQ(StreamStarts(plan.sweepList).size(), 1u);
  EXPECT_EQ(plan.status, zrNoError);
}

TEST(NarrowSweepPlanTest, DecimationAndWindowAtTheirLimits) {
  struct Case {
    const char* name;
    ZrDeviceType type;
    double span;
    double rbw;
    int decimation, hardware, software, windowLength, fftSize;
  };
  const Case cases[] = {
      // 38.4e6 / 2 = 19.2e6 is not above 20 MHz: no decimation at all.
      {"wide span, USB", zrDeviceTypeZR80A, 20e6, 30e3, 1, 1, 1, 3368, 4096},
      // 153.6e6 / 256 = 600 kHz is still above 20 kHz.
      {"narrow span, networked", zrDeviceTypeZR80C, 20e3, 100, 256, 8, 32, 15790, 16384},
      // An RBW so large that the window falls below 4 points.
      {"huge RBW", zrDeviceTypeZR80A, 20e6, 50e6, 1, 1, 1, 4, 64},
  };
  for (const Case& c : cases) {
    ZrSweepSettings s = Settings(1e9, c.span, c.rbw);
    const NarrowSweepPlan plan = Plan(s, c.type);
    EXPECT_EQ(plan.decimation, c.decimation) << c.name;
    EXPECT_EQ(plan.hardwareDecimation, c.hardware) << c.name;
    EXPECT_EQ(plan.softwareDecimation, c.software) << c.name;
    EXPECT_EQ(plan.setup.windowLength, c.windowLength) << c.name;
    EXPECT_EQ(plan.setup.fftSize, c.fftSize) << c.name;
    EXPECT_EQ(plan.setup.zeroPad, c.fftSize - c.windowLength) << c.name;
    EXPECT_EQ(plan.sweepList.GetTotalXferCount() % 4, 0u) << c.name;
  }
}

// The narrow plan is not behind the configure call's RBW limits: an RBW of 0
// asks for the longest window (2^25 points), whose transform and the samples
// the processor keeps between transfers pass the plan bound. A span past the
// transform is refused too. A long capture is not held: it plans.
TEST(NarrowSweepPlanTest, RefusesWhatNoCaptureCanHold) {
  struct Case {
    const char* name;
    double span, rbw, sweepTime;
    ZrStatus expected;
    bool spurReject = false;
  };
  const Case cases[] = {
      {"RBW 0", 20e6, 0.0, 1e-6, zrInvalidConfigurationErr},
      {"RBW 0, two passes", 20e6, 0.0, 1e-6, zrInvalidConfigurationErr, true},
      // Over 13 billion bins of the finest transform.
      {"whole range", 20.6e9, 12.5, 1e-6, zrInvalidConfigurationErr},
      // 10 s at 50 MS/s: 4 GB of complex samples, taken in as they arrive.
      {"10 s capture", 20e6, 1e3, 10.0, zrNoError},
      {"0.1 s capture", 20e6, 1e3, 0.1, zrNoError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZrSweepSettings s = Settings(c.span < 1e9 ? 1e9 : 10.3e9, c.span, c.rbw);
    s.vbw = c.rbw > 0 ? c.rbw : 1e6;
    s.sweepTime = c.sweepTime;
    s.spurReject = c.spurReject ? zrTrue : zrFalse;
    const NarrowSweepPlan plan = Plan(s);
    EXPECT_EQ(plan.status, c.expected);
  }
}

TEST(NarrowSweepPlanTest, SpurRejectionRetunesUnlessThePreselectorServesTheCentre) {
  struct Case {
    double center;
    bool preselector;  // the device's switch
    size_t starts;
    bool corrected;  // the preselector serves the centre
  };
  const Case cases[] = {
      {500e6, true, 1, true},  // the same tuning captured twice
      {645e6, true, 1, true},  // the top of the preselected band, for both uses alike
      {2e9, true, 2, false},   // a second LO on the next step
      {500e6, false, 2, false},
  };
  for (const Case& c : cases) {
    ZrSweepSettings s = Settings(c.center, 100e3, 100);
    s.spurReject = zrTrue;
    const NarrowSweepPlan plan = Plan(s, zrDeviceTypeZR80A, c.preselector);
    const std::vector<uint32_t> starts = StreamStarts(plan.sweepList);
    ASSERT_EQ(starts.size(), c.starts) << c.center;
    // Two passes of 65 units, completed to 132 with two single fetches.
    EXPECT_EQ(plan.sweepList.GetTotalXferCount(), 132u) << c.center;
    EXPECT_EQ(plan.patch.useCorrection, c.corrected) << c.center;
    if (c.starts == 2) {
      EXPECT_EQ(starts[1] & 0xFFFF, (starts[0] + 160) & 0xFFFF) << "the NCO follows the LO step";
    }
  }
}

// ---------------------------------------------------------------- engine

constexpr double kNarrowToneDbm = -30.0;

class NarrowSweepTest : public SimulatedUnitTest {
 protected:
  void TearDown() override {
    engine_.reset();
    SimulatedUnitTest::TearDown();
  }
  // Plans and installs the engine for `s`, a tone on trace point `point`.
  ZrStatus Configure(ZrSweepSettings& s, int point) {
    const NarrowSweepPlan plan = PlanNarrowSweep(host_->PlanRecord(), s);
    levelOffset_ = plan.patch.levelOffset;
    Analyzer().SetScene({{{s.actualStartFreq + point * s.binSize, kNarrowToneDbm}}, -165.0});
    return BuildNarrowSweepEngineFromPlan(host_->PlanRecord(), s, *host_, host_->Transport(), engine_);
  }
  float Reading(double dbm) const {
    return static_cast<float>(dbm - sim::zr::IQStreamSynth::kFullScaleDbm + levelOffset_);
  }

  float levelOffset_ = 0.0f;
  std::unique_ptr<NarrowSweepEngine> engine_;
};

TEST_F(NarrowSweepTest, ToneComesOutAtItsFrequencyAndLevel) {
  struct Case {
    const char* name;
    double span;
    ZrBool spurReject;
    ZrScale scale;
    int point;
  };
  const Case cases[] = {
      {"100 kHz, host decimation 32", 100e3, zrFalse, zrScaleLog, 1400},
      {"100 kHz, spur rejection", 100e3, zrTrue, zrScaleLog, 700},
      {"100 kHz, linear", 100e3, zrFalse, zrScaleLin, 1400},
      {"5 MHz, unit decimation only", 5e6, zrFalse, zrScaleLog, 300},
  };
  for (const Case& c : cases) {
    ZrSweepSettings s = Settings(1e9, c.span, c.span / 1000);
    s.spurReject = c.spurReject;
    s.scale = c.scale;
    ASSERT_EQ(Configure(s, c.point), zrNoError) << c.name;
    std::vector<float> min(s.sweepSize), max(s.sweepSize);
    int64_t time = 0;
    ASSERT_EQ(engine_->GetSweep(min.data(), max.data(), &time), zrNoError) << c.name;
    const auto peak = std::max_element(max.begin(), max.end());
    EXPECT_EQ(peak - max.begin(), c.point) << c.name;
    const double level = c.scale == zrScaleLin ? 20 * std::log10(*peak / 223.6) : *peak;
    EXPECT_NEAR(level, Reading(kNarrowToneDbm), 0.5) << c.name;
    EXPECT_GT(time, 0) << c.name;
  }
}

// A longer sweep time gives the capture more samples, which the processor
// takes in as they arrive: what the engine keeps allocated is that of 10 ms
// up to the setter's 100 s.
TEST_F(NarrowSweepTest, LongSweepTimeKeepsTheMemoryOfAShortOne) {
  constexpr int64_t kTolerance = int64_t{4} << 20;
  const auto configure = [&](double sweepTime) {
    ZrSweepSettings s = Settings(1e9, 100e3, 100);
    s.sweepTime = sweepTime;
    EXPECT_EQ(Configure(s, 100), zrNoError);
    return HeapBytesInUse();
  };
  configure(0.01);  // the process's plan caches fill once
  const int64_t shortTime = configure(0.01);
  for (const double sweepTime : {0.6, 1.0, 10.0, 100.0}) {
    SCOPED_TRACE(sweepTime);
    EXPECT_LT(std::abs(configure(sweepTime) - shortTime), kTolerance);
  }
}

// Ten seconds: 62.5 million samples from the unit, 2 million after the
// host's decimation, taken in as they arrive. The tone still reads at its
// point and level.
TEST_F(NarrowSweepTest, ToneAtALongSweepTime) {
  ZrSweepSettings s = Settings(1e9, 100e3, 100);
  s.sweepTime = 10.0;
  ASSERT_EQ(Configure(s, 1400), zrNoError);
  std::vector<float> max(s.sweepSize);
  ASSERT_EQ(engine_->GetSweep(nullptr, max.data(), nullptr), zrNoError);
  EXPECT_EQ(std::max_element(max.begin(), max.end()) - max.begin(), 1400);
  EXPECT_NEAR(max[1400], Reading(kNarrowToneDbm), 0.5);
}

TEST_F(NarrowSweepTest, CaptureHoldsThePassesAndThePadding) {
  ZrSweepSettings s = Settings(1e9, 100e3, 100);
  ASSERT_EQ(Configure(s, 100), zrNoError);
  EXPECT_EQ(engine_->SamplesPerPass(), 4160);
  EXPECT_EQ(engine_->CaptureLength(), 4352);
}

TEST_F(NarrowSweepTest, StatusComesFromTheIQPathsAuxFlags) {
  struct Case {
    uint32_t flags;
    ZrStatus status;
  };
  const Case cases[] = {
      {0, zrNoError},
      {aux::kFastPathDataLoss, zrNoError},  // the fast sweep's and hardware real-time path's
      {aux::kDataLoss, zrUncalData},
      {aux::kAdcOverflow, zrAdcOverflow},
      {aux::kDataLoss | aux::kAdcOverflow, zrUncalData},
  };
  ZrSweepSettings s = Settings(1e9, 100e3, 100);
  ASSERT_EQ(Configure(s, 100), zrNoError);
  for (const Case& c : cases) {
    host_->AddStatusFlags(c.flags);
    EXPECT_EQ(engine_->GetSweep(nullptr, nullptr, nullptr), c.status) << c.flags;
  }
  Analyzer().SetFaults({.badAuxMagic = true});
  EXPECT_EQ(engine_->GetSweep(nullptr, nullptr, nullptr), zrSyncErr);
}

TEST_F(NarrowSweepTest, SpanBeyondThePreselectorFilterWarnsAndStillSweeps) {
  ZrSweepSettings s = Settings(644e6, 2e6, 2e3);
  SweepPlanDevice record = host_->PlanRecord();
  record.preselector = true;  // filter 10 ends at 644.4 MHz, the trace at 645 MHz
  ASSERT_EQ(BuildNarrowSweepEngineFromPlan(record, s, *host_, host_->Transport(), engine_), zrSpanLimited);
  ASSERT_NE(engine_, nullptr);
  std::vector<float> max(s.sweepSize);
  EXPECT_EQ(engine_->GetSweep(nullptr, max.data(), nullptr), zrNoError);
}

TEST_F(NarrowSweepTest, FailedTransferIsReportedAndNothingWritten) {
  ZrSweepSettings s = Settings(1e9, 100e3, 100);
  ASSERT_EQ(Configure(s, 100), zrNoError);
  sim::usb::Bus::InjectFault(Unit(), 0x81, sim::usb::Fault::EndWithStatus(LIBUSB_TRANSFER_ERROR));
  std::vector<float> max(s.sweepSize, 7.0f);
  EXPECT_EQ(engine_->GetSweep(nullptr, max.data(), nullptr), zrConnectionLostErr);
  EXPECT_TRUE(std::all_of(max.begin(), max.end(), [](float v) { return v == 7.0f; }));
}

}  // namespace

}  // namespace zr_test
