// The ARM device on simulated units: open with the calibration from the
// paged flash dump, the refusals and the firmware gate, the sweep and I/Q
// set-ups with the FFT and video processor they build, the fetches' mode
// statuses, and the external reference. Engines are the test's own.

#include "kq/arm/core/device/kq_device.h"

#include <gtest/gtest.h>

#include <vector>

#include "kq/arm/tests/device/arm_unit_fixture.h"
#include "kq/arm/tests/device/fake_engine.h"
#include "kq/tests/calibration/scripted_link.h"

namespace kqarm_test {
namespace {

using kqarm::EngineKind;

// Replaces the engine maker with one that builds FakeEngines, so these tests see what the device
// hands to an engine and not what a real engine measures. The maker keeps a pointer to built_; the
// base TearDown closes the device and clears the maker while that member still exists.
class ArmDevice : public ArmUnitFixture {
 protected:
  void SetUp() override {
    ArmUnitFixture::SetUp();
    UseFakeEngines(&built_);
  }

  // The settings record of an open device of this type, at its defaults.
  kq::Settings DefaultSettings(int type) {
    kq::Settings s;
    s.LoadDefaults();
    s.SetDeviceType(type);
    return s;
  }

  // Rewritten at each engine build, so it describes the latest successful set-up; only its build
  // count carries over.
  BuiltEngine built_;
};

TEST_F(ArmDevice, OpensAndCalibratesFromThePagedDump) {
  struct Case {
    Firmware firmware;
    // The device type expected from the firmware characters: family '2' gives type 2, family '3'
    // with calibration in flash gives type 4.
    int type;
  } cases[] = {{kKQ10, 2}, {kKQ30, 4}};
  for (const Case& c : cases) {
    // Each case starts from an empty bus, so index 0 can only be the unit attached next.
    units_.clear();
    sim::ftdi::ResetBus();
    AttachUnit(c.firmware, 20000 + c.type);
    kqarm::Device& device = OpenDevice();
    ASSERT_TRUE(device.IsOpen());
    EXPECT_EQ(device.Info().deviceType, c.type);
    EXPECT_EQ(device.Info().serialNumber, 20000 + c.type);

    // The corrections the engines get are those of the images themselves.
    kq::Settings s = DefaultSettings(c.type);
    // Engines are built by Initiate and not by the open, so the corrections pointer can be read
    // only after this call.
    ASSERT_EQ(device.Initiate(kq::kModeSweep, &s, 0), kqNoError);
    ASSERT_NE(built_.corrections, nullptr);
    kq_test::ScriptedLink images;
    if (c.type == 2) {
      images.eeprom = kq_test::BuildKQ10Eeprom();
      images.block = kq_test::BuildKQ10Block();
    } else {
      images.block = kq_test::BuildKQ30Block();
    }
    // The reference store parses the same image bytes without the simulated USB path. Identical
    // bytes must give identical doubles, hence the exact comparison below.
    kq::Corrections expected;
    ASSERT_EQ(expected.InitializeFromFlash({1, true, c.type}, images), kqNoError);
    for (double f : {50e6, 900e6, 2.5e9}) {
      EXPECT_EQ(built_.corrections->GetCorrectionAt(f, 1, 1, 0, 0.0, -1),
                expected.GetCorrectionAt(f, 1, 1, 0, 0.0, -1))
          << "type " << c.type << " at " << f;
    }
    // Closes the device while its unit is still attached; the next round removes the unit first.
    device_.reset();
  }
}

TEST_F(ArmDevice, OpenRefusalsLeaveTheDeviceClosed) {
  // No analyzer at all.
  OpenDevice(kqDeviceNotFoundErr);
  EXPECT_FALSE(device_->IsOpen());

  struct Case {
    const char* what;
    Firmware firmware;
    kqStatus status;
  } cases[] = {
      {"unknown family", {'9', '1', '2'}, kqDeviceNotFoundErr},
      {"no calibration in flash", {'2', '0', '2'}, kqInvalidDeviceErr},
      {"a KQ30 without flash calibration (type 3)", {'3', '0', '2'}, kqInvalidDeviceErr},
  };
  for (const Case& c : cases) {
    units_.clear();
    sim::ftdi::ResetBus();
    AttachUnit(c.firmware);
    kqarm::Device& device = OpenDevice(c.status);
    EXPECT_FALSE(device.IsOpen()) << c.what;
    // The channels were given back: the next open finds the pair free.
    kqarm::Device again;
    // The refused device still exists here, so the refusal itself must have released the channels,
    // not the destructor.
    EXPECT_EQ(again.OpenDevice(0), c.status) << c.what;
  }
}

// Unlike the refusals above, this error status comes with an open device, which the caller must
// still close. The cases sit on both sides of each gate: type 2 is accepted from revision '1',
// type 4 from '2'.
TEST_F(ArmDevice, OldFirmwareOpensWithStatus30AndCanBeClosed) {
  struct Case {
    Firmware firmware;
    kqStatus status;
  } cases[] = {
      {{'2', '1', '0'}, kqIncompatibleFirmwareErr},
      {{'2', '1', '1'}, kqNoError},
      {{'3', '1', '1'}, kqIncompatibleFirmwareErr},
      {{'3', '1', '2'}, kqNoError},
      {{'1', '1', '0'}, kqNoError},  // type 1 has no gate
  };
  for (const Case& c : cases) {
    units_.clear();
    sim::ftdi::ResetBus();
    AttachUnit(c.firmware);
    kqarm::Device& device = OpenDevice(c.status);
    EXPECT_TRUE(device.IsOpen()) << c.firmware.family << c.firmware.revision;
    EXPECT_EQ(device.CloseDevice(), kqNoError);
    EXPECT_FALSE(device.IsOpen());
    // Closed for real: the unit opens again.
    EXPECT_EQ(device.OpenDevice(0), c.status) << c.firmware.family << c.firmware.revision;
    // The second open succeeded in opening the unit, so it has to be closed again before the next
    // round.
    device_.reset();
  }
}

TEST_F(ArmDevice, SweepSetUpsBuildTheChosenEngine) {
  struct Case {
    const char* what;
    Firmware firmware;
    double center, span, rbw;
    kqStatus status;
    EngineKind kind;
    // The RBW after the engine's limits: 500 kHz comes down to 250 kHz for the fast engine and 800
    // Hz goes up to 1 kHz for the slow one, while 950 Hz is left alone.
    double engineRbw;
    int fftLength;  // 0: none built
    // Twice the FFT length, held within the engine's limits: 2 x 1 is raised to 16, 2 x 256 gives
    // 512, and 2 x 2048 = 4096 is cut to 2048.
    int videoBlock;
  } cases[] = {
      {"KQ30 broadband", kKQ30, 325e6, 250e6, 500e3, kqNoError, EngineKind::kBroadband, 500e3, 0, 0},
      {"KQ10 fast in its place", kKQ10, 325e6, 250e6, 500e3, kqBandwidthClamped, EngineKind::kFast, 250e3, 1, 16},
      {"slow keeps 950 Hz", kKQ10, 1e9, 100e3, 950.0, kqNoError, EngineKind::kSlow, 950.0, 2048, 2048},
      {"slow raises 800 Hz", kKQ10, 1e9, 100e3, 800.0, kqBandwidthClamped, EngineKind::kSlow, 1e3, 2048, 2048},
      {"fast 10 kHz", kKQ30, 1e9, 10e6, 10e3, kqNoError, EngineKind::kFast, 10e3, 256, 512},
  };
  for (const Case& c : cases) {
    units_.clear();
    sim::ftdi::ResetBus();
    AttachUnit(c.firmware);
    kqarm::Device& device = OpenDevice();
    kq::Settings s = DefaultSettings(device.Info().deviceType);
    ASSERT_EQ(s.SetCenterSpan(c.center, c.span), kqNoError) << c.what;
    ASSERT_EQ(s.SetSweepCoupling(c.rbw, 10.0, false), kqNoError) << c.what;
    // A clamped bandwidth is a warning: the mode is entered and the engine built all the same, as
    // the checks below require.
    EXPECT_EQ(device.Initiate(kq::kModeSweep, &s, 0), c.status) << c.what;
    EXPECT_EQ(device.Mode(), kq::kModeSweep) << c.what;
    EXPECT_EQ(built_.kind, c.kind) << c.what;
    EXPECT_EQ(built_.rbw, c.engineRbw) << c.what;
    // The clamp is applied to the device's own copy of the settings, which the engine shares.
    EXPECT_EQ(device.CurrentSettings().rbw, c.engineRbw) << c.what;
    EXPECT_EQ(built_.fftLength, c.fftLength) << c.what;
    EXPECT_EQ(built_.hasVideo, c.fftLength != 0) << c.what;
    EXPECT_EQ(built_.videoBlock, c.videoBlock) << c.what;
    // The client's record keeps what it configured.
    EXPECT_EQ(s.rbw, c.rbw) << c.what;
    device_.reset();
  }
}

TEST_F(ArmDevice, EachFetchAnswersOnlyInItsMode) {
  AttachUnit(kKQ10);
  kqarm::Device& device = OpenDevice();
  kq::Settings s = DefaultSettings(2);
  // Two floats for each I/Q sample, which is also room enough for the fake's 250-point sweep.
  std::vector<float> a(kqarm::Device::kIQPacketSamples * 2, 0.0f);
  std::vector<float> b(a.size(), 0.0f);

  // Modes this build does not have leave the device idle.
  for (int mode : {1, 3, 4, 5, -2}) {
    EXPECT_EQ(device.Initiate(mode, &s, 0), kqInvalidParameterErr) << mode;
    EXPECT_EQ(device.Mode(), kq::kModeIdle) << mode;
  }
  // With no mode active a fetch answers "not configured"; "invalid mode" is kept for a device
  // running the other mode.
  EXPECT_EQ(device.GetData(a.data(), b.data()), kqDeviceNotConfiguredErr);
  EXPECT_EQ(device.GetIQ(a.data()), kqDeviceNotConfiguredErr);

  ASSERT_EQ(device.Initiate(kq::kModeSweep, &s, 0), kqNoError);
  EXPECT_EQ(device.GetIQ(a.data()), kqInvalidModeErr);
  int start = -1;
  int stop = -1;
  EXPECT_EQ(device.GetPartialData(a.data(), b.data(), &start, &stop), kqNoError);
  EXPECT_EQ(stop, FakeEngine::kSweepLength);
  EXPECT_EQ(device.GetData(a.data(), b.data()), kqNoError);
  // The fake writes -30 only in its partial getter, while its GetSweep would leave 0.25 here.
  // GetData therefore has to gather the sweep through partial calls.
  EXPECT_EQ(a[FakeEngine::kSweepLength - 1], -30.0f);

  // Goes straight from sweep to I/Q without passing through idle, so the set-up has to replace the
  // running engine.
  ASSERT_EQ(device.Initiate(kq::kModeIQ, &s, 0), kqNoError);
  EXPECT_EQ(built_.kind, EngineKind::kIQ);
  EXPECT_FALSE(built_.hasVideo);
  EXPECT_EQ(device.GetData(a.data(), b.data()), kqInvalidModeErr);
  // A packet would not fit an array sized for a sweep: nothing is written.
  std::vector<float> sweep(FakeEngine::kSweepLength, 1.0f);
  EXPECT_EQ(device.GetPartialData(sweep.data(), sweep.data(), &start, &stop), kqInvalidModeErr);
  EXPECT_EQ(sweep[0], 1.0f);
  EXPECT_EQ(device.GetIQ(a.data()), kqNoError);
  // The packet comes through the engine's GetSweep, the one fake getter that writes 0.25.
  EXPECT_EQ(a[0], FakeEngine::kIQValue);

  EXPECT_EQ(device.Initiate(kq::kModeIdle, &s, 0), kqNoError);
  EXPECT_EQ(device.GetIQ(a.data()), kqDeviceNotConfiguredErr);
}

TEST_F(ArmDevice, ExternalReferenceDropsTheTimebaseRatioFoundOrNot) {
  struct Case {
    Firmware firmware;
    bool connected;
    kqStatus status;
  } cases[] = {
      {kKQ10, false, kqExternalReferenceNotFound},
      {kKQ30, false, kqExternalReferenceNotFound},
      {kKQ30, true, kqNoError},
  };
  for (const Case& c : cases) {
    units_.clear();
    sim::ftdi::ResetBus();
    // The adjustment runs after the fixture has filled in the setup, so it has the last word; the
    // serial is spelled out only to reach that parameter.
    AttachUnit(c.firmware, 12345678, [&](sim::kq::KqSetup& setup) { setup.externalReference = c.connected; });
    kqarm::Device& device = OpenDevice();
    // A ratio other than 1.0 is set first, so that the return to 1.0 shows even when no reference
    // is found.
    device.SetTimebaseCorrection(1.0001);
    EXPECT_EQ(device.SetExternalReference(), c.status);
    EXPECT_EQ(device.GetTimebaseCorrection(), 1.0);
    device_.reset();
  }
}

}  // namespace
}  // namespace kqarm_test
