// Initiate and the fetches on a simulated KQ10: the engine each set-up
// builds, the statuses of every fetch in every mode, and what GetData makes
// of the engine's answers.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kq/core/device/kq_device.h"
#include "kq/tests/device/fake_engine.h"
#include "kq/tests/device/unit_fixture.h"

namespace kq_test {
namespace {

// Runs Initiate and the fetches of a kq::Device on a simulated KQ10, with the engine factory
// replaced so that a FakeEngine answers. The settings go into Initiate, the hook records in built_
// what the device prepared for the engine, and the fetches then show how the device passes on,
// converts or refuses the engine's answers. The hook has to be in place before Initiate, since
// that is when the engine is built.
constexpr int kModesSerial = 12345678;

class DeviceModes : public UnitFixture {
 protected:
  kq::Device& OpenKQ10() {
    AttachUnit('2', '1', kModesSerial);
    kq::Device& device = OpenDevice(kModesSerial);
    // Keeps the client's settings on the same model as the attached unit, whose family is '2'.
    settings_.SetDeviceType(2);
    return device;
  }

  kq::Settings settings_;
  // The hook writes here through a plain pointer, so this must outlive it; the fixture's TearDown
  // removes the hook before the members go.
  BuiltEngine built_;
};

TEST_F(DeviceModes, SweepSetUpBuildsTheChosenEngineOnItsFftAndVideo) {
  kq::Device& device = OpenKQ10();
  UseFakeEngines(&built_);
  struct Case {
    const char* name;
    double center, span, rbw, vbw;
    kq::EngineKind kind;
    kqStatus status;
    // The RBW in the device's own copy of the settings, after any clamping.
    double engineRbw;
  };
  // A clamped status need not mean a changed RBW. The slow case cuts 180 kHz to 120 kHz, but the
  // fast case asks for an RBW 1000 times its VBW, and there the video side gives way while the RBW
  // stays at 10 kHz.
  const Case cases[] = {
      {"midrange", 1.0005e9, 1e6, 1e3, 1e3, kq::EngineKind::kMidrange, kqNoError, 1e3},
      {"slow, RBW clamped", 1e9, 150e3, 180e3, 180e3, kq::EngineKind::kSlow, kqBandwidthClamped, 120e3},
      {"fast, video ratio capped", 1.05e9, 100e6, 10e3, 10.0, kq::EngineKind::kFast, kqBandwidthClamped, 10e3},
      {"broadband", 325e6, 250e6, 500e3, 500e3, kq::EngineKind::kBroadband, kqNoError, 500e3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(settings_.SetCenterSpan(c.center, c.span), kqNoError);
    ASSERT_EQ(settings_.SetSweepCoupling(c.rbw, c.vbw, false), kqNoError);
    EXPECT_EQ(device.Initiate(kq::kModeSweep, &settings_, 0), c.status);
    EXPECT_EQ(device.Mode(), kq::kModeSweep);
    EXPECT_EQ(built_.kind, c.kind);
    // In the slow case the engine sees 120 kHz while settings_.rbw, checked next, still reads 180
    // kHz.
    EXPECT_DOUBLE_EQ(built_.rbw, c.engineRbw);
    // The client's record keeps what it asked for.
    EXPECT_DOUBLE_EQ(settings_.rbw, c.rbw);
    const bool broadband = c.kind == kq::EngineKind::kBroadband;
    // The hook records a length of 0 when it is handed no FFT, which must happen for broadband and
    // for no other kind here.
    EXPECT_EQ(built_.fftLength == 0, broadband);
    EXPECT_EQ(built_.hasVideo, !broadband);
    if (!broadband) {
      // Whole packets, of which a skipping processor leaves out the first 256.
      EXPECT_EQ((built_.videoBlock + (built_.videoSkip256 ? 256 : 0)) % 512, 0);
      EXPECT_EQ(built_.videoSkip256, c.kind != kq::EngineKind::kSlow);
    }
  }
}

TEST_F(DeviceModes, FailedSetUpsLeaveTheDeviceIdle) {
  kq::Device& device = OpenKQ10();
  std::vector<float> min(FakeEngine::kSweepLength), max(FakeEngine::kSweepLength);
  UseFakeEngines(&built_);
  EXPECT_EQ(device.Initiate(5, &settings_, 0), kqInvalidParameterErr);
  EXPECT_EQ(device.Mode(), kq::kModeIdle);
  // No engine has been built yet, so the fetch is refused as not configured and not as the wrong
  // mode.
  EXPECT_EQ(device.GetData(min.data(), max.data()), kqDeviceNotConfiguredErr);
  // Real-time needs a span of 1 kHz to 250 kHz; the default is 2 MHz.
  EXPECT_EQ(device.Initiate(kq::kModeRealTime, &settings_, 0), kqInvalidParameterErr);
  EXPECT_EQ(device.Mode(), kq::kModeIdle);
}

TEST_F(DeviceModes, EachFetchAnswersOnlyInItsMode) {
  kq::Device& device = OpenKQ10();
  UseFakeEngines(&built_);
  // A 200 kHz span lies inside the real-time limits, so one set-up serves all the modes in the
  // table.
  ASSERT_EQ(settings_.SetCenterSpan(1e9, 200e3), kqNoError);
  constexpr kqStatus ok = kqNoError;
  constexpr kqStatus unset = kqDeviceNotConfiguredErr;
  constexpr kqStatus wrong = kqInvalidModeErr;
  struct Case {
    int mode;
    kqStatus sweep, partial, frame, audio, iq;
  };
  // Most fetches answer "unset" when idle and "wrong" when another mode runs. The audio fetch
  // differs: it answers "unset" in every mode but its own.
  const Case cases[] = {
      {kq::kModeIdle, unset, unset, unset, unset, unset},
      {kq::kModeSweep, ok, ok, wrong, unset, wrong},
      {kq::kModeRealTime, wrong, wrong, ok, unset, wrong},
      // A fake engine is no I/Q engine: the packet fetch finds another kind.
      {kq::kModeIQ, wrong, wrong, wrong, unset, unset},
      {kq::kModeAudio, wrong, wrong, wrong, ok, wrong},
      {kq::kModeTgSweep, ok, ok, wrong, unset, wrong},
  };
  // kSweepLength is enough for these fetches because the fake sets the sweep length to 250 and
  // fills no further.
  std::vector<double> min(FakeEngine::kSweepLength), max(FakeEngine::kSweepLength);
  std::vector<float> sweep(FakeEngine::kSweepLength), frame(FakeEngine::kSweepLength);
  // Room for 8192 I/Q pairs, two floats each.
  std::vector<float> iq(2 * 8192);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Warnings such as a clamped bandwidth rank above kqNoError and are accepted; errors rank
    // below it.
    ASSERT_GE(device.Initiate(c.mode, &settings_, 0), kqNoError);
    ASSERT_EQ(device.Mode(), c.mode);
    // A marker the fake cannot produce, as its level is -30, so any write by a refused fetch
    // shows.
    std::fill(min.begin(), min.end(), 1.0);
    int start = 0;
    int stop = 0;
    EXPECT_EQ(device.GetData(min.data(), max.data()), c.sweep);
    if (c.sweep != ok) {
      EXPECT_EQ(min[0], 1.0) << "a refused sweep fetch wrote";
    }
    EXPECT_EQ(device.GetPartialData(min.data(), max.data(), &start, &stop), c.partial);
    EXPECT_EQ(device.GetRealTimeFrame(sweep.data(), frame.data()), c.frame);
    EXPECT_EQ(device.GetAudio(sweep.data()), c.audio);
    EXPECT_EQ(device.GetIQ(iq.data()), c.iq);
    // The fake accepts flag 1 in any mode, so a refusal here comes from the device.
    EXPECT_EQ(device.Notify(1), c.mode == kq::kModeTgSweep ? ok : unset);
  }
}

TEST_F(DeviceModes, GetDataGathersTheWholeSweepInTheScaleAsked) {
  kq::Device& device = OpenKQ10();
  UseFakeEngines(&built_, -30.0);
  // For -30 dBm the exponent is 16.9897 / 20 = 0.8495, which gives about 7.07 mV.
  const double millivolts = std::pow(10.0, (-30.0 + 46.9897) / 20.0);
  for (int scale : {0, 1}) {
    SCOPED_TRACE(scale);
    ASSERT_EQ(settings_.SetAcquisition(0, scale), kqNoError);
    ASSERT_GE(device.Initiate(kq::kModeSweep, &settings_, 0), kqNoError);
    const double expected = scale == 0 ? -30.0 : millivolts;
    // One element more than the sweep; it must still be zero after the fetch.
    std::vector<float> fmin(FakeEngine::kSweepLength + 1, 0.f), fmax(FakeEngine::kSweepLength + 1, 0.f);
    ASSERT_EQ(device.GetData(fmin.data(), fmax.data()), kqNoError);
    for (int i = 0; i < FakeEngine::kSweepLength; ++i) {
      // The tolerance is relative, 0.03 at -30. Without fabs it would be negative and nothing
      // could pass.
      ASSERT_NEAR(fmin[i], expected, 1e-3 * std::fabs(expected)) << i;
      ASSERT_NEAR(fmax[i], expected, 1e-3 * std::fabs(expected)) << i;
    }
    EXPECT_EQ(fmin[FakeEngine::kSweepLength], 0.f) << "wrote past the sweep";
    std::vector<double> dmin(FakeEngine::kSweepLength), dmax(FakeEngine::kSweepLength);
    ASSERT_EQ(device.GetData(dmin.data(), dmax.data()), kqNoError);
    EXPECT_NEAR(dmax.back(), expected, 1e-6 * std::fabs(expected));
  }
}

TEST_F(DeviceModes, AFailedEngineFailsEveryFetch) {
  kq::Device& device = OpenKQ10();
  UseFakeEngines(&built_, -30.0, /*failed=*/true);
  // The fake fails in its fetches and not when built, so the set-up still succeeds.
  ASSERT_GE(device.Initiate(kq::kModeSweep, &settings_, 0), kqNoError);
  std::vector<float> min(FakeEngine::kSweepLength), max(FakeEngine::kSweepLength);
  int start = 0;
  int stop = 0;
  EXPECT_EQ(device.GetData(min.data(), max.data()), kqUSBCommErr);
  EXPECT_EQ(device.GetPartialData(min.data(), max.data(), &start, &stop), kqUSBCommErr);
}

TEST_F(DeviceModes, TemperatureAndDiagnosticsTalkToTheUnitOnlyWhenIdle) {
  kq::Device& device = OpenKQ10();
  float celsius = 0.0f;
  float volts = 0.0f;
  ASSERT_EQ(device.GetTemperature(&celsius), kqNoError);
  EXPECT_GT(celsius, 0.0f);
  ASSERT_EQ(device.GetDiagnostics(&volts), kqNoError);
  EXPECT_GT(volts, 0.0f);
  UseFakeEngines(&built_);
  ASSERT_GE(device.Initiate(kq::kModeSweep, &settings_, 0), kqNoError);
  // The fake engine sends nothing itself, so any frame recorded from here on comes from the two
  // calls below.
  Unit().ClearFrames();
  float again = -1.0f;
  EXPECT_EQ(device.GetTemperature(&again), kqNoError);
  // During a sweep the device hands back the temperature it last read when idle. Diagnostics have
  // no such fallback and are refused.
  EXPECT_EQ(again, celsius);
  EXPECT_EQ(device.GetDiagnostics(&volts), kqDeviceActiveErr);
  EXPECT_TRUE(Unit().Frames().empty()) << "the unit was asked while an engine owns the link";
}

}  // namespace
}  // namespace kq_test
