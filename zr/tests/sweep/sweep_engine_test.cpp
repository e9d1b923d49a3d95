// The normal and the fast sweep engines against a simulated ZR80A on the
// simulated USB bus: a tone off its step's centre lands in its bin at its
// level, two tones keep their level difference, a calibration offset of one
// step moves the reading by that much, 16 queued sweeps come back in start
// order, tones at a sweep's ends land at their points however it is
// finished, queue positions are checked, a timed-out transfer is reported and
// the next configuration after a reopen sweeps again, and an engine with
// sweeps still queued stops promptly.

#include <gtest/gtest.h>
#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/usb/bus.h"
#include "zr/engines/sweep/sweep_engine.h"
#include "zr/engines/fast_sweep/fast_sweep_engine.h"
#include "zr/core/calibration/cal_data.h"
#include "zr/core/calibration/corrections_preselector.h"
#include "zr/engines/sweep/sweep_plan_normal.h"
#include "zr/tests/sweep/sweep_test_unit.h"

namespace zr_test {

using namespace zr;

namespace {


constexpr double kToneDbm = -30.0;
// Tones sit this far above their step's grid frequency, so that a spectrum
// mirrored about the step's centre, or shifted by a bin, misses them.
constexpr double kOffCentreHz = 7.3e6;

enum class Engine { kNormal, kFast };

struct Trace {
  ZrStatus status = zrNoError;
  std::vector<float> min, max;
  int64_t time = 0;
};

class SweepEngineTest : public UnitFixture {
 protected:
  // Plans and builds the engine; returns the settings with their results.
  ZrSweepSettings Configure(Engine engine, ZrSweepSettings settings) {
    RefreshStatus();
    SweepPlanDevice record = plan_->Record();
    if (engine == Engine::kNormal) {
      EXPECT_EQ(BuildSweepEngineFromPlan(record, settings, device_, *transport_, normal_), zrNoError);
    } else {
      EXPECT_EQ(BuildFastSweepEngineFromPlan(record, settings, device_, *transport_, fast_), zrNoError);
    }
    settings_ = settings;
    return settings;
  }

  ZrStatus Start(int pos) { return normal_ ? normal_->StartSweep(pos) : fast_->StartSweep(pos); }

  // The outputs start as NaN, so that a point the engine leaves unwritten
  // shows.
  Trace Finish(int pos) {
    Trace t;
    t.min.assign(settings_.sweepSize, std::nanf(""));
    t.max.assign(settings_.sweepSize, std::nanf(""));
    t.status = normal_ ? normal_->FinishSweep(pos, t.min.data(), t.max.data(), &t.time)
                       : fast_->FinishSweep(pos, t.min.data(), t.max.data(), &t.time);
    return t;
  }

  Trace Get() {
    EXPECT_EQ(Start(0), zrNoError);
    return Finish(0);
  }

  // The trace point nearest `hz`, and its frequency (a bin centre).
  int PointOf(double hz) const {
    return static_cast<int>(std::lround((hz - settings_.actualStartFreq) / settings_.binSize));
  }
  double FrequencyOf(int point) const { return settings_.actualStartFreq + point * settings_.binSize; }

  // A bin-centred frequency kOffCentreHz above the grid step nearest `hz`.
  double OffCentre(double hz) const {
    return FrequencyOf(PointOf(std::round(hz / kLOStepHz) * kLOStepHz + kOffCentreHz));
  }

  ZrSweepSettings settings_{};
};

int Peak(const std::vector<float>& trace) {
  return static_cast<int>(std::max_element(trace.begin(), trace.end()) - trace.begin());
}

struct ToneCase {
  const char* name;
  bool networked;
  Engine engine;
  double center, span, rbw, vbw;
  ZrBool spurReject = zrFalse;
  ZrDetector detector = zrDetectorAverage;
  // 7.8125 MHz units: the unit analyses a band that much higher while the
  // trace keeps its frequencies (how the calibration reads between LO steps).
  uint32_t calLOOffset = 0;
};

class ToneInTrace : public SweepEngineTest, public ::testing::WithParamInterface<ToneCase> {};

TEST_P(ToneInTrace, AtItsBinAndLevel) {
  const ToneCase& c = GetParam();
  if (c.networked) {
    ConnectNetworked();
  } else {
    Connect(sim::zr::Model::kZR80A);
  }
  ZrSweepSettings s = Sweep(c.center, c.span, c.rbw, c.vbw);
  s.spurReject = c.spurReject;
  s.detector = c.detector;
  plan_->calLOOffset = c.calLOOffset;
  Configure(c.engine, s);
  const double tone = OffCentre(c.center);
  SetScene({{tone + c.calLOOffset * kLOStepHz / 5, kToneDbm}});
  const Trace t = Get();
  ASSERT_EQ(t.status, zrNoError);
  const int point = PointOf(tone);
  EXPECT_NEAR(Peak(t.max), point, 1);
  EXPECT_NEAR(t.max[static_cast<size_t>(point)], FlatReading(kToneDbm), 0.5);
  EXPECT_NEAR(t.min[static_cast<size_t>(point)], FlatReading(kToneDbm), 0.5);
  // Far from the tone: the noise floor, well below it.
  EXPECT_LT(t.max[static_cast<size_t>(point > 100 ? point - 100 : point + 100)], FlatReading(kToneDbm) - 40);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToneInTrace,
    ::testing::Values(ToneCase{"Normal", false, Engine::kNormal, 2.4e9, 200e6, 100e3, 100e3},
                      ToneCase{"NormalAveraged", false, Engine::kNormal, 1.5e9, 60e6, 30e3, 3e3, zrFalse,
                               zrDetectorMinMax},
                      ToneCase{"NormalSpurRejection", false, Engine::kNormal, 5.2e9, 100e6, 300e3, 300e3, zrTrue},
                      ToneCase{"NormalStep1", false, Engine::kNormal, 40e6, 60e6, 100e3, 100e3},
                      ToneCase{"NormalStep3", false, Engine::kNormal, 120e6, 60e6, 100e3, 100e3},
                      ToneCase{"NormalStep4", false, Engine::kNormal, 155e6, 60e6, 100e3, 100e3},
                      ToneCase{"NormalLOOffset", false, Engine::kNormal, 2.4e9, 200e6, 100e3, 100e3, zrFalse,
                               zrDetectorAverage, 3},
                      ToneCase{"FastLowSteps", false, Engine::kFast, 120e6, 60e6, 100e3, 100e3},
                      ToneCase{"NetworkedNormal", true, Engine::kNormal, 2.4e9, 200e6, 100e3, 100e3},
                      ToneCase{"Fast", false, Engine::kFast, 2.4e9, 200e6, 100e3, 100e3},
                      ToneCase{"FastWideFFT", false, Engine::kFast, 1e9, 100e6, 30e3, 30e3},
                      ToneCase{"NetworkedFast", true, Engine::kFast, 2.4e9, 200e6, 100e3, 100e3}),
    [](const auto& info) { return std::string(info.param.name); });

// Status flags of the aux block, as the unit sets them.
constexpr uint32_t kAdcOverflowFlag = 1u << 0;
constexpr uint32_t kFastPathLossFlag = 1u << 1;
constexpr uint32_t kDataLossFlag = 1u << 2;

struct StatusCase {
  const char* name;
  Engine engine;
  uint32_t statusFlags;
  bool badAuxMagic;
  bool temperatureDrift;  // the RF board warmed well past the configuration's reading
  ZrStatus expected;
};

class SweepStatus : public SweepEngineTest, public ::testing::WithParamInterface<StatusCase> {};

// A finished sweep reports the first that applies: the stream out of step,
// then lost data (each engine reads its own path's flag), ADC overflow,
// temperature drift.
TEST_P(SweepStatus, FollowsTheAuxBlock) {
  const StatusCase& c = GetParam();
  Connect(sim::zr::Model::kZR80A);
  Configure(c.engine, Sweep(1e9, 20e6, 1e6, 1e6));
  sim::zr::InstrumentFaults faults;
  faults.statusFlags = c.statusFlags;
  faults.badAuxMagic = c.badAuxMagic;
  Analyzer().SetFaults(faults);
  if (c.temperatureDrift) {
    sim::zr::Sensors warm;
    warm.rfBoardCelsius += 10.0;
    Analyzer().SetSensors(warm);
  }
  EXPECT_EQ(Get().status, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SweepStatus,
    ::testing::Values(
        StatusCase{"NormalClean", Engine::kNormal, 0, false, false, zrNoError},
        StatusCase{"NormalDataLoss", Engine::kNormal, kDataLossFlag | kAdcOverflowFlag, false, true, zrUncalData},
        StatusCase{"NormalIgnoresFastPathLoss", Engine::kNormal, kFastPathLossFlag, false, false, zrNoError},
        StatusCase{"NormalOverflow", Engine::kNormal, kAdcOverflowFlag, false, true, zrAdcOverflow},
        StatusCase{"NormalDrift", Engine::kNormal, 0, false, true, zrTempDrift},
        StatusCase{"NormalOutOfStep", Engine::kNormal, kDataLossFlag, true, true, zrSyncErr},
        StatusCase{"FastDataLoss", Engine::kFast, kFastPathLossFlag | kAdcOverflowFlag, false, true, zrUncalData},
        StatusCase{"FastIgnoresOtherPathLoss", Engine::kFast, kDataLossFlag, false, false, zrNoError},
        StatusCase{"FastOverflow", Engine::kFast, kAdcOverflowFlag, false, true, zrAdcOverflow},
        StatusCase{"FastDrift", Engine::kFast, 0, false, true, zrTempDrift},
        StatusCase{"FastOutOfStep", Engine::kFast, kFastPathLossFlag, true, false, zrSyncErr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SweepEngineTest, TwoTonesKeepTheirLevelDifference) {
  Connect(sim::zr::Model::kZR80A);
  for (Engine engine : {Engine::kNormal, Engine::kFast}) {
    normal_.reset();
    fast_.reset();
    Configure(engine, Sweep(3e9, 300e6, 100e3, 100e3));
    const double a = OffCentre(2.9e9), b = OffCentre(3.1e9);
    SetScene({{a, -20.0}, {b, -30.0}});
    const Trace t = Get();
    ASSERT_EQ(t.status, zrNoError);
    EXPECT_NEAR(t.max[static_cast<size_t>(PointOf(a))] - t.max[static_cast<size_t>(PointOf(b))], 10.0, 0.5);
  }
}

// The normal sweep corrects a tone with the corrections of its grid step; the
// fast sweep with those of the LO step below its own first (here the next
// one up). Each reads only its step's offset.
TEST_F(SweepEngineTest, CalibrationOffsetOfOneStepMovesItsReading) {
  const double tone = 4e9 + kOffCentreHz;
  const int normalStep = GetClosestLOStepSweep(tone);
  const int fastStep = normalStep + 1;
  constexpr float kNormalOffsetDb = 6.0f, kFastOffsetDb = 3.0f;
  Connect(sim::zr::Model::kZR80A,
          ImageWithStepOffsets(sim::zr::Model::kZR80A, kSerial,
                                          {{normalStep, kNormalOffsetDb}, {fastStep, kFastOffsetDb}}));
  for (Engine engine : {Engine::kNormal, Engine::kFast}) {
    normal_.reset();
    fast_.reset();
    Configure(engine, Sweep(4e9, 100e6, 100e3, 100e3));
    SetScene({{FrequencyOf(PointOf(tone)), kToneDbm}});
    const Trace t = Get();
    ASSERT_EQ(t.status, zrNoError);
    const float offset = engine == Engine::kNormal ? kNormalOffsetDb : kFastOffsetDb;
    EXPECT_NEAR(t.max[static_cast<size_t>(PointOf(tone))], FlatReading(kToneDbm) + offset, 0.5);
  }
}

// A preselector correction that climbs kPreselDbPerPoint from each of a
// filter's points to the next (0 dB at its middle), at every temperature: at
// 3 MHz RBW neighbouring bins of every preselected sub-band read corrections
// more than a dB apart (at 1 MHz, those of the narrow filters of step 1).
constexpr float kPreselDbPerPoint = 5.5f;
constexpr double kPreselMiddlePoint = (kPreselPoints - 1) / 2.0;

std::vector<uint8_t> ImageWithPreselectorSlope(int serial) {
  return EditedFixtureImage(sim::zr::Model::kZR80A, serial, [](sim::zr::CalImageBuilder& image) {
    for (int t = 0; t < kTempCount; ++t) {
      for (int filter = 0; filter < kPreselFilters; ++filter) {
        for (int point = 0; point < kPreselPoints; ++point) {
          image.Preselector(t, filter, point, static_cast<float>(kPreselDbPerPoint * (point - kPreselMiddlePoint)));
        }
      }
    }
  });
}

// The sloped correction at `hz` through `filter`, from the filter's edges
// alone: pinned to its end points outside them.
double PreselSlopeDb(int filter, double hz) {
  double low = 0.0, high = 0.0, spacing = 0.0;
  PreselectFilterInfo(filter, low, high, spacing);
  return kPreselDbPerPoint * (std::clamp((hz - low) / spacing, 0.0, kPreselPoints - 1.0) - kPreselMiddlePoint);
}

double ToDbm(float reading, ZrScale scale) {
  return scale == zrScaleLin ? 20.0 * std::log10(reading / 223.6) : reading;
}

struct SlopeCase {
  const char* name;
  double rbw;
  ZrScale scale;
};

class PreselectorSlope : public SweepEngineTest, public ::testing::WithParamInterface<SlopeCase> {};

// Each sub-band of the preselected steps reads its filter's correction at
// exactly its own bins: a tone at the first and at the last kept bin of every
// sub-band reads the slope's value at its frequency. A correction read from
// the FFT's first bin rather than the sub-band's, a bin to either side, or
// from the other half of the spectrum moves these by one to tens of dB.
TEST_P(PreselectorSlope, LandsOnTheBinsOfItsSubBand) {
  const SlopeCase& c = GetParam();
  Connect(sim::zr::Model::kZR80A, ImageWithPreselectorSlope(kSerial));
  plan_->preselector = true;
  // LO steps 1..5: 4 sub-bands, one each, then 2.
  ZrSweepSettings s = Sweep(117.1875e6, 195e6, c.rbw, c.rbw);
  s.scale = c.scale;
  NormalSweepPlan plan;
  SweepPlanDevice record = plan_->Record();
  ASSERT_EQ(PlanNormalSweep(record, s, plan), zrNoError);
  s = Configure(Engine::kNormal, s);
  const int n = plan.setup.fftSize;

  struct Edge {
    int filter;
    double hz;
  };
  std::vector<Edge> firsts, lasts;
  size_t patch = 0;
  for (int step = GetClosestLOStepSweep(s.center - s.span / 2); patch < plan.setup.patches.size(); ++step) {
    for (const PreselStep& entry : GetPreselSteps(step)) {
      ASSERT_LT(patch, plan.setup.patches.size());
      const PatchSetup& p = plan.setup.patches[patch++];
      const auto hzOf = [&](int bin) { return step * kLOStepHz + (bin - n / 2) * s.binSize; };
      firsts.push_back({entry.filter, hzOf(p.firstBin)});
      lasts.push_back({entry.filter, hzOf(p.firstBin + p.binCount - 1)});
    }
  }
  // Tones of one sweep sit a sub-band (9 bins or more) apart; the one edge
  // outside the trace (step 1's lowest bin, below the start) is left out.
  for (const std::vector<Edge>* edges : {&firsts, &lasts}) {
    std::vector<sim::zr::Tone> tones;
    for (const Edge& e : *edges) tones.push_back({e.hz, kToneDbm});
    SetScene(tones);
    const Trace t = Get();
    ASSERT_EQ(t.status, zrNoError);
    size_t checked = 0;
    for (const Edge& e : *edges) {
      const int point = PointOf(e.hz);
      if (point < 0 || point >= static_cast<int>(s.sweepSize)) continue;
      ++checked;
      EXPECT_NEAR(ToDbm(t.max[static_cast<size_t>(point)], c.scale),
                  FlatReading(kToneDbm) + PreselSlopeDb(e.filter, e.hz), 0.5)
          << "filter " << e.filter << " at " << e.hz << " Hz";
    }
    EXPECT_GE(checked + 1, edges->size());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PreselectorSlope,
                         ::testing::Values(SlopeCase{"FFT64", 3e6, zrScaleLog},
                                           SlopeCase{"FFT256", 1e6, zrScaleLog},
                                           SlopeCase{"FFT64Linear", 3e6, zrScaleLin}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SweepEngineTest, QueuedSweepsReturnInStartOrder) {
  Connect(sim::zr::Model::kZR80A);
  for (Engine engine : {Engine::kNormal, Engine::kFast}) {
    normal_.reset();
    fast_.reset();
    Configure(engine, Sweep(1.2e9, 100e6, 300e3, 300e3));
    const double tone = OffCentre(1.2e9);
    SetScene({{tone, kToneDbm}});
    for (int pos = 0; pos < instrument::kSweepQueuePositions; ++pos) ASSERT_EQ(Start(pos), zrNoError);
    int64_t previous = 0;
    for (int pos = 0; pos < instrument::kSweepQueuePositions; ++pos) {
      const Trace t = Finish(pos);
      ASSERT_EQ(t.status, zrNoError);
      EXPECT_GT(t.time, previous) << "position " << pos;
      previous = t.time;
      EXPECT_NEAR(t.max[static_cast<size_t>(PointOf(tone))], FlatReading(kToneDbm), 0.5);
    }
  }
}

// The normal engine writes the steps it processes once FinishSweep waits
// straight into its outputs, cut to the sweep's points, and copies the steps
// processed before from the position's traces: tones a few points inside
// either end land at their points either way, a sweep finished at once (the
// outputs take every step) and one finished after a later one (the traces
// take most or all of its steps).
TEST_F(SweepEngineTest, TonesAtTheSweepsEndsLandAtTheirPointsHoweverTheSweepIsFinished) {
  Connect(sim::zr::Model::kZR80A);
  const ZrSweepSettings s = Configure(Engine::kNormal, Sweep(1.2e9, 100e6, 300e3, 300e3));
  const int first = 3;
  const int last = static_cast<int>(s.sweepSize) - 4;
  SetScene({{FrequencyOf(first), kToneDbm}, {FrequencyOf(last), kToneDbm}});
  const auto check = [&](const Trace& t) {
    ASSERT_EQ(t.status, zrNoError);
    const auto written = [](float v) { return std::isfinite(v); };
    EXPECT_TRUE(std::all_of(t.min.begin(), t.min.end(), written));
    EXPECT_TRUE(std::all_of(t.max.begin(), t.max.end(), written));
    for (const int point : {first, last}) {
      SCOPED_TRACE(point);
      EXPECT_NEAR(t.max[static_cast<size_t>(point)], FlatReading(kToneDbm), 0.5);
      EXPECT_NEAR(t.min[static_cast<size_t>(point)], FlatReading(kToneDbm), 0.5);
      const auto near = t.max.begin() + std::max(point - 20, 0);
      const auto nearEnd = t.max.begin() + std::min<int64_t>(point + 20, s.sweepSize);
      EXPECT_EQ(std::max_element(near, nearEnd) - t.max.begin(), point);
    }
  };
  {
    SCOPED_TRACE("finished at once");
    check(Get());
  }
  ASSERT_EQ(Start(0), zrNoError);
  ASSERT_EQ(Start(1), zrNoError);
  {
    SCOPED_TRACE("finished ahead of an older sweep");
    check(Finish(1));
  }
  {
    SCOPED_TRACE("finished after a later sweep");
    check(Finish(0));
  }
}

TEST_F(SweepEngineTest, QueuePositionsAreChecked) {
  Connect(sim::zr::Model::kZR80A);
  for (Engine engine : {Engine::kNormal, Engine::kFast}) {
    normal_.reset();
    fast_.reset();
    Configure(engine, Sweep(1e9, 20e6, 1e6, 1e6));
    EXPECT_EQ(Start(16), zrInvalidSweepPositionErr);
    EXPECT_EQ(Start(-1), zrInvalidSweepPositionErr);
    EXPECT_EQ(Finish(3).status, zrInvalidSweepPositionErr);  // idle: no wait
    ASSERT_EQ(Start(3), zrNoError);
    EXPECT_EQ(Start(3), zrInvalidSweepPositionErr);
    EXPECT_EQ(Finish(3).status, zrNoError);
    EXPECT_EQ(Finish(3).status, zrInvalidSweepPositionErr);
    // Without outputs (how the device drains an engine it replaces): waits,
    // reports and frees the position.
    ASSERT_EQ(Start(3), zrNoError);
    EXPECT_EQ(normal_ ? normal_->FinishSweep(3, nullptr, nullptr, nullptr)
                      : fast_->FinishSweep(3, nullptr, nullptr, nullptr),
              zrNoError);
    EXPECT_EQ(Start(3), zrNoError);
    EXPECT_EQ(Finish(3).status, zrNoError);
  }
}

TEST_F(SweepEngineTest, TimedOutTransferIsReportedAndAReopenedUnitSweepsAgain) {
  Connect(sim::zr::Model::kZR80A);
  for (Engine engine : {Engine::kNormal, Engine::kFast}) {
    SCOPED_TRACE(engine == Engine::kNormal ? "normal" : "fast");
    normal_.reset();
    fast_.reset();
    const ZrSweepSettings s = Configure(engine, Sweep(2e9, 50e6, 300e3, 300e3));
    sim::usb::Bus::InjectFault(*unit_, 0x81, sim::usb::Fault::EndWithStatus(LIBUSB_TRANSFER_TIMED_OUT));
    ASSERT_EQ(Start(0), zrNoError);
    EXPECT_EQ(Finish(0).status, zrConnectionLostErr);
    // No sweep until the unit is reopened: the position stays taken (the fast
    // engine refuses any start with the transfer status).
    EXPECT_EQ(Start(0), engine == Engine::kNormal ? zrInvalidSweepPositionErr : zrConnectionLostErr);

    normal_.reset();
    fast_.reset();
    Reconnect();
    Configure(engine, s);
    const double tone = OffCentre(2e9);
    SetScene({{tone, kToneDbm}});
    const Trace t = Get();
    ASSERT_EQ(t.status, zrNoError);
    EXPECT_NEAR(t.max[static_cast<size_t>(PointOf(tone))], FlatReading(kToneDbm), 0.5);
  }
}

// Destroyed with sweeps in flight, an engine finishes the transfers it began,
// so the next engine can use the same slots (its stream is out of step until
// the unit is reopened, which its status tells).
TEST_F(SweepEngineTest, EngineWithQueuedSweepsStopsAndLeavesTheSlotsIdle) {
  Connect(sim::zr::Model::kZR80A);
  for (Engine engine : {Engine::kNormal, Engine::kFast}) {
    Configure(engine, Sweep(6e9, 2e9, 300e3, 300e3));
    for (int pos = 0; pos < 4; ++pos) ASSERT_EQ(Start(pos), zrNoError);
    normal_.reset();
    fast_.reset();
  }
  Configure(Engine::kNormal, Sweep(1e9, 20e6, 1e6, 1e6));
  const ZrStatus status = Get().status;
  EXPECT_TRUE(status == zrNoError || status == zrSyncErr || status == zrConnectionLostErr) << status;
}

}  // namespace

}  // namespace zr_test
