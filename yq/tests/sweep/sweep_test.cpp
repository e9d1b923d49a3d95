// Sweeps end to end: the exports configure and fetch, the simulated YQ70
// places tones at the frequencies it decodes from the words it was sent, and
// the trace must show each at its bin and level (flat calibration: a tone of
// P dBm reads P dBm). Also the statuses a sweep reports.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "sim/usb/bus.h"
#include "sim/yq/signal_source.h"
#include "yq/core/api/device_table.h"
#include "yq/core/device/yq_device.h"
#include "yq/engines/sweep/sweep_engine.h"
#include "yq/engines/sweep/sweep_plan.h"
#include "yq/tests/device/device_fixture.h"
#include "platform/sanitizers.h"

namespace yq_test {
namespace {

// RBW 30 kHz with the flat-top window: 8192 bins of 7.5 kHz, a step's low
// edge always on that grid.
constexpr double kRBW = 30000.0;
constexpr double kBin = 7500.0;
constexpr double kSweepToneDbm = -20.0;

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

  // Sweeps start .. stop once; at kRBW, the start is on the 7.5 kHz grid.
  Trace Sweep(double start, double stop, YqScale scale = yqScaleLog, double rbw = kRBW) {
    EXPECT_EQ(yqSetSweepStartStop(handle_, start, stop), yqNoError);
    EXPECT_EQ(yqSetSweepCoupling(handle_, rbw, rbw, 1e-6), yqNoError);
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
    source_->SetTones({{c.tone, kSweepToneDbm}});
    const Trace trace = Sweep(c.start, c.stop);
    ASSERT_EQ(trace.status, yqNoError) << c.where;
    ASSERT_DOUBLE_EQ(trace.binSize, kBin);
    const auto [index, level] = trace.Peak();
    // The tone lies a third of a bin above a grid point: the flat top's peak
    // is that point.
    EXPECT_EQ(index, static_cast<int>(std::floor((c.tone - c.start) / kBin + 0.5))) << c.where;
    EXPECT_NEAR(level, kSweepToneDbm, 0.3) << c.where;
    EXPECT_EQ(trace.min[static_cast<size_t>(index)], level) << "average detector: min = max";
    // Away from the tone only the noise floor and the window's far sidelobes.
    EXPECT_LT(trace.max[static_cast<size_t>(index + 40)], kSweepToneDbm - 80.0) << c.where;
  }
  EXPECT_EQ(Analyzer().UnhandledWords(), 0u);
}

// RBW 300 Hz: steps of 2^20 points, whose transforms each work thread shares
// with its helper thread. The tone reads its level at the bin nearest it.
TEST_F(SweepTest, ANarrowRbwToneAppearsAtItsBinAndLevel) {
  const double tone = 1.2340004e9;
  source_->SetNoise(-100.0);
  source_->SetTones({{tone, kSweepToneDbm}});
  const Trace trace = Sweep(1.2338e9, 1.2342e9, yqScaleLog, 300.0);
  ASSERT_EQ(trace.status, yqNoError);
  ASSERT_LT(trace.binSize, 100.0);
  const auto [index, level] = trace.Peak();
  EXPECT_NEAR(trace.start + index * trace.binSize, tone, trace.binSize / 2);
  EXPECT_NEAR(level, kSweepToneDbm, 0.3);
  EXPECT_LT(trace.max[static_cast<size_t>(index + 40)], kSweepToneDbm - 80.0);
}

TEST_F(SweepTest, LinearScaleReadsMillivolts) {
  source_->SetTones({{1.234e9, kSweepToneDbm}});
  const Trace trace = Sweep(160000 * kBin, 1.25e9, yqScaleLin);
  ASSERT_EQ(trace.status, yqNoError);
  const float expected = 223.6f * std::pow(10.0f, kSweepToneDbm / 20.0f);
  EXPECT_NEAR(trace.Peak().second, expected, expected * 0.035f);  // 0.3 dB
}

TEST_F(SweepTest, RFCorrectionOfAStepMovesItsReading) {
  constexpr int kStep = 41;  // 1221.12 .. 1251.84 MHz
  sim::yq::CalImageBuilder builder;
  builder.Flat().Date(kCalDate);
  for (int slot = 0; slot < sim::yq::CalImageBuilder::kSlots; ++slot) builder.RFCorrection(slot, 0, kStep, 1.5f);
  Open(builder.Sign().Bytes());

  source_->SetTones({{1.234e9, kSweepToneDbm}, {1.26e9, kSweepToneDbm}});
  const Trace trace = Sweep(160000 * kBin, 1.27e9);
  ASSERT_EQ(trace.status, yqNoError);
  auto levelAt = [&](double f) {
    const auto i = static_cast<size_t>(std::floor((f - trace.start) / kBin + 0.5));
    return trace.max[i];
  };
  EXPECT_NEAR(levelAt(1.234e9), kSweepToneDbm + 1.5, 0.3) << "the corrected step";
  EXPECT_NEAR(levelAt(1.26e9), kSweepToneDbm, 0.3) << "the next step keeps its level";
}

// A signed image whose corrections are not numbers, whether it comes from the
// cache, the flash or a manual load, counts as no calibration: the open and
// the load warn, and the sweep reads the flat level rather than NaN.
TEST_F(SweepTest, DamagedCalibrationCountsAsAbsent) {
  constexpr int kStep = 41;  // 1221.12 .. 1251.84 MHz
  source_->SetTones({{1.234e9, kSweepToneDbm}});
  const float damages[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -1e30f};
  for (const float damage : damages) {
    SCOPED_TRACE(damage);
    sim::yq::CalImageBuilder builder;
    builder.Flat().Date(kCalDate);
    for (int slot = 0; slot < sim::yq::CalImageBuilder::kSlots; ++slot) builder.RFCorrection(slot, 0, kStep, damage);
    builder.Sign();
    yqCloseDevice(handle_);
    sim::usb::Bus::Unplug(*unit_);
    handle_ = OpenUnit(builder.Bytes(), kSerial, yqInvalidCalData);
    ASSERT_GE(handle_, 0);
    Analyzer().SetSampleSource(source_);
    bool hasCorrections = true;
    EXPECT_EQ(yqAdminDeviceHasCorrections(handle_, &hasCorrections), yqNoError);
    EXPECT_FALSE(hasCorrections);
    EXPECT_GT(unit_->FlashActivity().reads, 0) << "the damaged cache was not believed";

    const Trace opened = Sweep(160000 * kBin, 1.25e9);
    EXPECT_TRUE(std::all_of(opened.max.begin(), opened.max.end(), [](float v) { return std::isfinite(v); }));
    EXPECT_NEAR(opened.Peak().second, kSweepToneDbm, 0.3);

    const auto* image = reinterpret_cast<const YQ70CalData*>(builder.Bytes().data());
    EXPECT_EQ(yqAdminManualLoadCorrections(handle_, image), yqInvalidCalData);
    const Trace loaded = Sweep(160000 * kBin, 1.25e9);
    EXPECT_TRUE(std::all_of(loaded.max.begin(), loaded.max.end(), [](float v) { return std::isfinite(v); }));
    EXPECT_NEAR(loaded.Peak().second, kSweepToneDbm, 0.3);
  }
}

TEST_F(SweepTest, TimedOutTransfersReportTheLostConnection) {
  source_->SetTones({{1.234e9, kSweepToneDbm}});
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
  source_->SetTones({{1.234e9, kSweepToneDbm}});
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

// The resident memory's high-water mark of this process (each test runs in
// its own), in bytes.
int64_t PeakResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  }
  return -1;
}

// A long sweep time gives a step half a gigabyte of samples a second; the
// engine takes them as they arrive, so its memory stays the same while the
// trace reads as a short sweep's.
TEST_F(SweepTest, LongSweepTimeKeepsMemoryAndResult) {
  source_->SetTones({{1.234e9, kSweepToneDbm}});
  source_->SetNoise(-80.0);
  auto sweep = [&](double sweepTime) {
    EXPECT_EQ(yqSetSweepStartStop(handle_, 160000 * kBin, 1.25e9), yqNoError);
    EXPECT_EQ(yqSetSweepCoupling(handle_, kRBW, kRBW, sweepTime), yqNoError);
    EXPECT_EQ(yqSetSweepWindow(handle_, yqWindowFlatTop), yqNoError);
    EXPECT_EQ(yqConfigure(handle_, yqModeSweeping), yqNoError);
    int size = 0;
    EXPECT_EQ(yqGetSweepParameters(handle_, nullptr, nullptr, nullptr, nullptr, &size), yqNoError);
    std::vector<float> max(static_cast<size_t>(size));
    // The unit is not paced: a status that only says the work threads kept the
    // transfer thread waiting is no fault here.
    const YqStatus status = yqGetSweep(handle_, nullptr, max.data(), nullptr);
    EXPECT_TRUE(status == yqNoError || status == yqCPULimited) << status;
    return max;
  };
#if defined(VANTREL_ADDRESS_SANITIZER) || defined(VANTREL_THREAD_SANITIZER)
  // The sanitizers keep freed memory aside and shadow what is used: the
  // high-water mark says nothing about the engine there, and shorter sweeps
  // (still thousands of packets a step) keep the test's time.
  constexpr double kFirst = 0.01, kLong = 0.03;
#else
  // The engine's buffers are in use after a sweep of 50 MB of samples; a
  // sweep three times as long must not need more.
  constexpr double kFirst = 0.1, kLong = 0.3;
#endif
  const std::vector<float> brief = sweep(1e-3);
  sweep(kFirst);
  const int64_t before = PeakResidentBytes();
  const std::vector<float> long_ = sweep(kLong);
  const int64_t growth = PeakResidentBytes() - before;

  ASSERT_EQ(long_.size(), brief.size());
  const auto peak = std::max_element(long_.begin(), long_.end()) - long_.begin();
  EXPECT_EQ(peak, std::max_element(brief.begin(), brief.end()) - brief.begin());
  EXPECT_NEAR(long_[static_cast<size_t>(peak)], brief[static_cast<size_t>(peak)], 0.05);
  EXPECT_TRUE(std::all_of(long_.begin(), long_.end(), [](float v) { return std::isfinite(v); }));
#if defined(VANTREL_ADDRESS_SANITIZER) || defined(VANTREL_THREAD_SANITIZER)
  static_cast<void>(growth);
#else
  EXPECT_LT(growth, int64_t{40} << 20) << "the step's samples must not be held whole";
#endif
}

// The engine on its own, on an idle device: one sweep at a time.
TEST_F(SweepTest, OneSweepAtATime) {
  // A configuration takes the temperature the drift warning compares with.
  ASSERT_EQ(yqConfigure(handle_, yqModeSweeping), yqNoError);
  ASSERT_EQ(yqAbort(handle_), yqNoError);
  yq::Device* device = yq::Devices().At(handle_);
  ASSERT_NE(device, nullptr);
  yq::SweepSettings settings;
  settings.startFreq = 1.2e9;
  settings.stopFreq = 1.25e9;
  yq::SweepPlan plan;
  yq::SweepBinOffsets offsets;
  yq::PlanSweep(settings, {}, device->Corrections(), device->FrontEnd(), plan, offsets);
  std::unique_ptr<yq::SweepEngine> engine;
  ASSERT_EQ(yq::SweepEngine::Create(*device, settings, plan.setup, plan.commands, engine), yqNoError);

  int64_t time = 0;
  EXPECT_EQ(engine->FinishSweep(&time), yqNoError);
  EXPECT_EQ(time, 0) << "nothing started: nothing written";

  std::vector<float> trace(static_cast<size_t>(settings.sweepSize), 7.0f);
  std::vector<float> other(trace.size(), 7.0f);
  EXPECT_EQ(engine->StartSweep(trace.data(), nullptr), yqNoError);
  EXPECT_EQ(engine->StartSweep(other.data(), other.data()), yqSweepAlreadyActiveErr);
  EXPECT_EQ(engine->FinishSweep(&time), yqNoError);
  EXPECT_TRUE(std::none_of(trace.begin(), trace.end(), [](float v) { return v == 7.0f; })) << "every point written";
  EXPECT_TRUE(std::all_of(other.begin(), other.end(), [](float v) { return v == 7.0f; })) << "the refused start's";
  EXPECT_GT(time, 0);
  EXPECT_EQ(engine->StartSweep(nullptr, nullptr), yqNoError) << "finished: the next one starts";
  EXPECT_EQ(engine->FinishSweep(nullptr), yqNoError);
}

}  // namespace
}  // namespace yq_test
