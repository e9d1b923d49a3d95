// Measurements through the ARM build's exports against simulated units with
// the library's own engines: the device's set-up builds the engine of the
// sweep or I/Q mode, and what the client fetches shows the unit's input.
// The external reference is asked for first (none is connected): the
// calibration's timebase ratio then no longer applies, so the tone shows
// where the simulated unit, whose clock is exact, puts it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "kq/arm/tests/device/arm_unit_fixture.h"
#include "kq/tests/api/measure_e2e_fixture.h"
#include "sim/kq/tone_estimate.h"

namespace kqarm_test {
namespace {

constexpr double kToneAmplitude = 0.1;

class ArmMeasureE2E : public kq_test::BasicMeasureE2E<ArmUnitFixture> {
 protected:
  // Opens the unit at number 0 on the exact reference.
  int Open() {
    int device = -1;
    EXPECT_EQ(kqOpenDevice(&device), kqNoError);
    EXPECT_EQ(kqEnableExternalReference(device), kqExternalReferenceNotFound);
    return device;
  }
};

struct SweepCase {
  const char* name;
  Firmware firmware;
  double start, span, rbw;
  double tone;
};

class ArmSweepE2E : public ArmMeasureE2E, public ::testing::WithParamInterface<SweepCase> {};

// Each engine shows the tone at its point, far above the rest of the trace.
// Without image rejection a tone also shows 21.4 MHz lower: the tones lie
// less than that above the start.
TEST_P(ArmSweepE2E, TheToneShowsAtItsPoint) {
  const SweepCase& c = GetParam();
  AttachUnit(c.firmware, 21000002, [&](sim::kq::KqSetup& setup) {
    setup.tones = {{c.tone, kToneAmplitude}};
    setup.detectorReadings = true;
  });
  const int device = Open();
  ASSERT_EQ(kqConfigCenterSpan(device, c.start + c.span / 2, c.span), kqNoError);
  ASSERT_EQ(kqConfigSweepCoupling(device, c.rbw, c.rbw, false), kqNoError);
  ASSERT_EQ(kqConfigGainAtten(device, 0, 1, false), kqNoError);
  ASSERT_GE(kqInitiate(device, 0, 0), kqNoError);

  kq_test::FetchedSweep sweep;
  ASSERT_NO_FATAL_FAILURE(kq_test::FetchSweep(device, &sweep));
  const std::vector<float>& max = sweep.max;
  EXPECT_EQ(std::count(max.begin(), max.end(), -200.0f), 0) << "every point of the sweep is measured";
  // The simulated unit has no noise: a point without signal reads the power
  // floor; every level is finite.
  EXPECT_EQ(std::count_if(max.begin(), max.end(), [](float v) { return !std::isfinite(v); }), 0);
  const auto peak = std::max_element(max.begin(), max.end()) - max.begin();
  EXPECT_NEAR(sweep.start + static_cast<double>(peak) * sweep.bin, c.tone, 2.0 * sweep.bin);
  const float far = max[(static_cast<size_t>(peak) + max.size() / 2) % max.size()];
  EXPECT_GT(max[peak], far + 20.0f) << "dB above the trace half a span away";
}

INSTANTIATE_TEST_SUITE_P(Engines, ArmSweepE2E,
                         ::testing::Values(SweepCase{"SlowKQ10", kKQ10, 1.0e9, 150.0e3, 1.0e3, 1.00004e9},
                                           SweepCase{"FastKQ10", kKQ10, 0.45e9, 120.0e6, 10.0e3, 0.4653e9}),
                         [](const ::testing::TestParamInfo<SweepCase>& info) { return info.param.name; });

// The broadband engine measures a KQ30's detector, whose calibrated floor
// varies along the span: the tone shows as the one place where the trace
// differs from that of the same unit without it. A sweep fetch returns with
// what the engine has measured so far, a segment a call: the client fetches
// until no point is left unmeasured (-200 dBm).
TEST_F(ArmMeasureE2E, ABroadbandSweepShowsTheToneAtItsPoint) {
  constexpr double kStart = 0.5e9;
  constexpr double kSpan = 1.0e9;
  constexpr double kTone = 0.65e9;
  const auto trace = [&](std::vector<sim::kq::Tone> tones) {
    units_.clear();
    sim::ftdi::ResetBus();
    AttachUnit(kKQ30, 21000005, [&](sim::kq::KqSetup& setup) {
      setup.tones = tones;
      setup.detectorReadings = true;
    });
    const int device = Open();
    EXPECT_EQ(kqConfigCenterSpan(device, kStart + kSpan / 2, kSpan), kqNoError);
    EXPECT_EQ(kqConfigSweepCoupling(device, 500.0e3, 500.0e3, false), kqNoError);
    EXPECT_EQ(kqConfigGainAtten(device, 0, 1, false), kqNoError);
    EXPECT_EQ(kqInitiate(device, 0, 0), kqNoError);
    int length = 0;
    double start = 0.0;
    double bin = 0.0;
    EXPECT_EQ(kqQuerySweepInfo(device, &length, &start, &bin), kqNoError);
    EXPECT_EQ(start, kStart);
    EXPECT_EQ(bin, 1.0e6);
    std::vector<float> min(static_cast<size_t>(std::max(length, 1)));
    std::vector<float> max(min.size());
    int fetches = 0;
    do {
      EXPECT_EQ(kqGetSweep_32f(device, min.data(), max.data()), kqNoError);
    } while (++fetches < 50 && std::count(max.begin(), max.end(), -200.0f) != 0);
    EXPECT_EQ(std::count(max.begin(), max.end(), -200.0f), 0) << "every point of the sweep is measured";
    EXPECT_EQ(min, max);
    EXPECT_EQ(kqCloseDevice(device), kqNoError);
    return max;
  };
  const std::vector<float> without = trace({});
  const std::vector<float> with = trace({{kTone, 0.5}});
  ASSERT_EQ(with.size(), without.size());
  std::vector<float> rise(with.size());
  for (size_t i = 0; i < with.size(); ++i) rise[i] = with[i] - without[i];
  const auto peak = std::max_element(rise.begin(), rise.end()) - rise.begin();
  EXPECT_NEAR(kStart + static_cast<double>(peak) * 1.0e6, kTone, 3.0e6);
  EXPECT_GT(rise[static_cast<size_t>(peak)], 10.0f);
  EXPECT_EQ(rise[(static_cast<size_t>(peak) + rise.size() / 2) % rise.size()], 0.0f) << "half a span away";
}

// The slow and the fast engine measure the same tone at the same calibrated
// level.
TEST_F(ArmMeasureE2E, SlowAndFastSweepsAgreeOnTheLevel) {
  constexpr double kTone = 500.0e6;
  AttachUnit(kKQ10, 21000004, [&](sim::kq::KqSetup& setup) { setup.tones = {{kTone, kToneAmplitude}}; });
  const int device = Open();
  ASSERT_EQ(kqConfigGainAtten(device, 0, 1, false), kqNoError);
  const auto peakDbm = [&](double span, double rbw) {
    EXPECT_EQ(kqConfigCenterSpan(device, kTone, span), kqNoError);
    EXPECT_EQ(kqConfigSweepCoupling(device, rbw, rbw, false), kqNoError);
    EXPECT_EQ(kqInitiate(device, 0, 0), kqNoError);
    int length = 0;
    double start = 0.0;
    double bin = 0.0;
    EXPECT_EQ(kqQuerySweepInfo(device, &length, &start, &bin), kqNoError);
    std::vector<float> min(static_cast<size_t>(std::max(length, 1)));
    std::vector<float> max(min.size());
    EXPECT_EQ(kqGetSweep_32f(device, min.data(), max.data()), kqNoError);
    return *std::max_element(max.begin(), max.end());
  };
  const float slow = peakDbm(100.0e3, 3.0e3);
  const float fast = peakDbm(20.0e6, 3.0e3);
  EXPECT_NEAR(slow, fast, 1.5);
  EXPECT_LT(slow, 0.0f);
}

TEST_F(ArmMeasureE2E, IQPacketsCarryTheToneAtItsOffset) {
  constexpr double kCenter = 900.0e6;
  constexpr double kOffset = 20.0e3;
  AttachUnit(kKQ10, 21000001, [&](sim::kq::KqSetup& setup) { setup.tones = {{kCenter + kOffset, kToneAmplitude}}; });
  Unit().SetFreeRunningStream(true);
  const int device = Open();
  ASSERT_EQ(kqConfigCenterSpan(device, kCenter, 100.0e3), kqNoError);
  ASSERT_EQ(kqConfigIQ(device, 2, 100.0e3), kqNoError);
  ASSERT_EQ(kqInitiate(device, 2, 0), kqNoError);

  int perPacket = 0;
  double rate = 0.0;
  ASSERT_EQ(kqQueryStreamInfo(device, &perPacket, nullptr, &rate), kqNoError);
  ASSERT_EQ(perPacket, 8192);
  std::vector<float> raw(2 * static_cast<size_t>(perPacket));
  ASSERT_EQ(kqGetIQ_32f(device, raw.data()), kqNoError);
  ASSERT_EQ(kqGetIQ_32f(device, raw.data()), kqNoError);
  std::vector<std::complex<double>> samples(static_cast<size_t>(perPacket));
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = {raw[2 * i], raw[2 * i + 1]};
  EXPECT_NEAR(sim::kq::ToneFrequencyHz(samples.data(), perPacket, rate), kOffset, 2.0);

  EXPECT_EQ(kqAbort(device), kqNoError);
  EXPECT_EQ(kqGetIQ_32f(device, raw.data()), kqDeviceNotConfiguredErr);
}

}  // namespace
}  // namespace kqarm_test
