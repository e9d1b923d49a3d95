// I/Q streams end to end: a simulated unit tuned by the streaming command it
// receives, read through wzGetIQ and wzGetIQUnpacked.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <climits>
#include <memory>
#include <cmath>
#include <numbers>
#include <span>
#include <vector>

#include "../iq/tone_measure.h"
#include "sim/wz/signal_source.h"
#include "unit_fixture.h"

namespace wz_test {
using namespace wz;
namespace {

using sim::wz::Model;

constexpr uint64_t kEpoch = 1700000000ull * 1000000000ull;

class WzIQStream : public UnitTest {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    // Stream times start from the wall clock; a clock at 1970 would read 0 s,
    // which the time stamping takes for "not started yet".
    instrument::UseFakeClockForTesting(kEpoch, 1000);
  }

  // A unit fed `options` (its calibration: the model's fixture, trigger
  // delay 0), opened as device 0.
  static std::shared_ptr<sim::wz::UsbUnit> OpenUnit(Model model, sim::wz::UnitOptions options) {
    sim::wz::CalImageOptions image;
    image.triggerDelay = 0.0f;
    return UnitTest::OpenUnit(model, std::move(options), image);
  }

  // A WZ50C fed a tone 50 kHz above 1 GHz, its stream configured at 1 GHz
  // and decimation 64, as device 0.
  static std::shared_ptr<sim::wz::UsbUnit> OpenToneUnit() {
    sim::wz::UnitOptions options;
    options.signal = sim::wz::SignalSource({{1000.05e6, 0.3}}, 0.0);
    auto unit = OpenUnit(Model::kWZ50C2, std::move(options));
    EXPECT_EQ(wzConfigureIQCenter(0, 1000e6), wzNoError);
    EXPECT_EQ(wzConfigureIQ(0, 64, 500e3), wzNoError);
    return unit;
  }

  // Reads packets of `count` until one arrives without a reported loss (the
  // simulated unit streams as fast as the host takes pairs, faster than the
  // host filters under a sanitizer).
  static wzIQPacket ReadWhole(std::vector<Cplx32f>& samples, int32_t* triggers = nullptr, int32_t slots = 0) {
    wzIQPacket p{};
    for (int attempt = 0; attempt < 20; ++attempt) {
      p = wzIQPacket{};
      p.iqData = samples.data();
      p.iqCount = static_cast<int32_t>(samples.size());
      p.triggers = triggers;
      p.triggerCount = slots;
      EXPECT_EQ(wzGetIQ(0, &p), wzNoError);
      if (p.sampleLoss == 0) break;
    }
    EXPECT_EQ(p.sampleLoss, 0);
    return p;
  }
};

TEST_F(WzIQStream, ToneAtCentrePlusDeltaComesOutAtDelta) {
  const double centre = 1000.5e6;  // 300 kHz below its LO grid point
  const double delta = 50e3;
  sim::wz::UnitOptions options;
  options.signal = sim::wz::SignalSource({{centre + delta, 0.3}}, 0.0);
  auto unit = OpenUnit(Model::kWZ50C2, std::move(options));
  ASSERT_EQ(wzConfigureIQCenter(0, centre), wzNoError);
  ASSERT_EQ(wzConfigureIQ(0, 64, 500e3), wzNoError);
  ASSERT_EQ(wzInitiate(0, 4, 0), wzNoError);

  double rate = 0.0;
  ASSERT_EQ(wzQueryIQParameters(0, &rate, nullptr), wzNoError);
  ASSERT_DOUBLE_EQ(rate, 625e3);
  std::vector<Cplx32f> first(20000);
  std::vector<Cplx32f> second(20000);
  const wzIQPacket a = ReadWhole(first);
  const wzIQPacket b = ReadWhole(second);
  const ToneFit fit = FitTone(std::span(first).subspan(2000));
  EXPECT_NEAR(fit.cyclesPerSample, delta / rate, 1e-4);
  // One clean tone: a steady magnitude.
  const auto [lo, hi] = std::minmax_element(first.begin() + 2000, first.end(), [](const Cplx32f& x, const Cplx32f& y) {
    return std::hypot(x.re, x.im) < std::hypot(y.re, y.im);
  });
  EXPECT_LT(std::hypot(hi->re, hi->im) / std::hypot(lo->re, lo->im), 1.05);

  // Unbroken packets follow each other by their sample count, unless the
  // host dropped samples between them (then later).
  const int64_t ta = int64_t{a.sec} * 1000000000 + a.nano;
  const int64_t tb = int64_t{b.sec} * 1000000000 + b.nano;
  EXPECT_GE(static_cast<double>(tb - ta), 20000 / rate * 1e9 - 2);
  EXPECT_EQ(wzAbort(0), wzNoError);
  EXPECT_EQ(wzGetIQ(0, const_cast<wzIQPacket*>(&a)), wzDeviceNotConfiguredErr);
}

TEST_F(WzIQStream, TriggerLandsOnTheBurstOnset) {
  sim::wz::UnitOptions options;
  // A burst at the IF, the band's centre, whatever the tuning; the unit
  // may build data until it is unplugged, after this test's locals.
  auto onset = std::make_shared<std::atomic<int64_t>>(INT64_MAX);
  options.source = [onset](uint64_t first, std::span<int16_t> out) {
    const int64_t start = onset->load();
    for (size_t i = 0; i < out.size(); ++i) {
      const int64_t n = static_cast<int64_t>(first + i);
      out[i] = n < start ? 0 : static_cast<int16_t>(12000 * std::cos(2 * std::numbers::pi * (0.25 + 1e-3) * n));
    }
  };
  // Paced so that the host, however slow under a sanitizer, keeps every
  // sample and the trigger is always checked.
  options.streamPairInterval = std::chrono::milliseconds(25);
  auto unit = OpenUnit(Model::kWZ50C2, std::move(options));
  ASSERT_EQ(wzConfigureIO(0, 0x40, 0), wzNoError);  // port 1 reports external triggers
  ASSERT_TRUE(DeviceOf(0).ExpectingExternalTriggers());
  ASSERT_EQ(wzConfigureIQCenter(0, 1e9), wzNoError);
  ASSERT_EQ(wzConfigureIQ(0, 8, 2e6), wzNoError);
  ASSERT_EQ(wzConfigureIQTriggerSentinel(-5), wzNoError);
  onset->store(static_cast<int64_t>(unit->NextSample()) + 1500123);
  unit->AddTrigger(static_cast<uint64_t>(onset->load()));
  ASSERT_EQ(wzInitiate(0, 4, 0x10), wzNoError);

  // The whole first 4 chunks at 5 MS/s.
  std::vector<Cplx32f> samples(4 * 65536);
  int32_t triggers[3] = {};
  int32_t remaining = -1;
  int32_t loss = -1;
  int32_t sec = 0;
  ASSERT_EQ(wzGetIQUnpacked(0, samples.data(), static_cast<int32_t>(samples.size()), triggers, 3, 0, &remaining,
                            &loss, &sec, nullptr),
            wzNoError);
  ASSERT_EQ(loss, 0);
  EXPECT_GT(sec, 1600000000);
  EXPECT_EQ(triggers[1], -5);
  // Half the burst's level (the unit's corrections scale it).
  const double level = FitTone(std::span(samples).last(10000)).amplitude;
  const auto rising = std::find_if(samples.begin(), samples.end(),
                                   [level](const Cplx32f& x) { return std::hypot(x.re, x.im) > level / 2; });
  ASSERT_NE(rising, samples.end());
  EXPECT_NEAR(triggers[0], rising - samples.begin(), 2);
}

TEST_F(WzIQStream, TheStoreIsReleasedOnlyWhenIdleAndGrowsAgain) {
  auto unit = OpenToneUnit();
  std::vector<Cplx32f> samples(4096);
  for (int stream = 0; stream < 2; ++stream) {
    ASSERT_EQ(wzInitiate(0, 4, 0), wzNoError);
    ReadWhole(samples);
    EXPECT_EQ(wzAdminFreeIQBuffer(0), wzDeviceNotIdleErr);
    ASSERT_EQ(wzAbort(0), wzNoError);
    EXPECT_EQ(wzAdminFreeIQBuffer(0), wzNoError);
  }
  EXPECT_EQ(wzAdminFreeIQBuffer(1), wzDeviceNotOpenErr);
}

// A data type configured while a stream runs is taken by the next initiate;
// until then the fetch refuses rather than write the stream's 8-byte samples
// into room for the 4-byte ones asked for.
TEST_F(WzIQStream, ADataTypeSetWhileStreamingWaitsForTheNextInitiate) {
  auto unit = OpenToneUnit();
  ASSERT_EQ(wzInitiate(0, 4, 0), wzNoError);
  ASSERT_EQ(wzConfigureIQDataType(0, 1), wzNoError);
  std::vector<Cplx16s> samples(100);
  EXPECT_EQ(wzGetIQUnpacked(0, samples.data(), 100, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr),
            wzInvalidParameterErr);

  ASSERT_EQ(wzInitiate(0, 4, 0), wzNoError);
  EXPECT_EQ(wzGetIQUnpacked(0, samples.data(), 100, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr), wzNoError);
  EXPECT_TRUE(std::any_of(samples.begin(), samples.end(), [](Cplx16s s) { return s.re != 0 || s.im != 0; }));
  EXPECT_EQ(wzAbort(0), wzNoError);
}

TEST_F(WzIQStream, RawStreamServesNoPackets) {
  auto unit = OpenUnit(Model::kWZ50A, {});
  ASSERT_EQ(wzInitiate(0, 4, 0x01), wzNoError);
  std::vector<Cplx32f> samples(16);
  int32_t remaining = -1;
  EXPECT_EQ(wzGetIQUnpacked(0, samples.data(), 16, nullptr, 0, 0, &remaining, nullptr, nullptr, nullptr),
            wzNotSupportedErr);
  EXPECT_EQ(remaining, 0);
  EXPECT_EQ(wzAbort(0), wzNoError);
}


struct PlanCase {
  const char* name;
  Model model;
  double centre;        // Hz
  uint32_t flags;
  double tuningOffset;  // Hz from the LO grid point
  int binOffset;
  bool bandZero;
  bool raw;             // the raw engine: no packets
};

class WzIQPlan : public WzIQStream, public ::testing::WithParamInterface<PlanCase> {};

TEST_P(WzIQPlan, TunesToTheGridAndBuildsTheEngineTheFlagsAskFor) {
  const PlanCase& c = GetParam();
  auto unit = OpenUnit(c.model, {});
  ASSERT_EQ(wzConfigureIQCenter(0, c.centre), wzNoError);
  ASSERT_EQ(wzInitiate(0, 4, c.flags), wzNoError);
  const SweepInfo& info = DeviceOf(0).GetSweepInfo();
  EXPECT_NEAR(info.iqTuningOffset, c.tuningOffset, 1e-3);
  EXPECT_EQ(info.binOffset, c.binOffset);
  EXPECT_EQ(info.bandZero, c.bandZero);
  ASSERT_EQ(info.patches.Size(), 1u);
  EXPECT_NEAR(info.patches[0].center, c.centre - c.tuningOffset, 1e-3);
  // The unit streams one entry.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!unit->IsStreaming() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_TRUE(unit->IsStreaming());
  const std::vector<sim::wz::CommandPacket> configures = Commands(*unit, 0);
  ASSERT_FALSE(configures.empty());
  EXPECT_EQ(configures.back().groups.size(), 1u);
  float none[2];
  wzIQPacket p{};
  p.iqData = none;
  EXPECT_EQ(wzGetIQ(0, &p), c.raw ? wzNotSupportedErr : wzNoError);
  EXPECT_EQ(wzAbort(0), wzNoError);
}

INSTANTIATE_TEST_SUITE_P(
    Models, WzIQPlan,
    ::testing::Values(PlanCase{"wz50a_400k_grid", Model::kWZ50A, 1000.15e6, 0, 150e3, 8, false, false},
                      PlanCase{"wz50a_only_bit0_selects_raw", Model::kWZ50A, 1000.15e6, 0x02, 150e3, 8, false,
                               false},
                      PlanCase{"wz50a_raw", Model::kWZ50A, 1000.15e6, 0x01, 150e3, 8, false, true},
                      PlanCase{"wz50c_800k_grid", Model::kWZ50C2, 1000.5e6, 0, -300e3, -15, false, false},
                      PlanCase{"wz50c_band_zero", Model::kWZ50C2, 10e6, 0, -400e3, -20, true, false},
                      PlanCase{"wz50c_band_zero_raw", Model::kWZ50C2, 1000.5e6, 0x02, -300e3, -15, false, true},
                      PlanCase{"wz50d_band_one", Model::kWZ50D, 25e6, 0, 25e6 - 24.8e6, 10, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wz_test
