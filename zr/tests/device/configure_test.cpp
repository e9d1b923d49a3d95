// The mode gate of zrConfigure and the hand-over between engines, through the
// exports against a simulated ZR80A: only sweep and I/Q streaming are built,
// a refused mode leaves the running engine alone, and busy units refuse the
// services that need them idle.

#include <gtest/gtest.h>

#include <vector>

#include "zr/tests/device/usb_device_fixture.h"

namespace zr_test {

namespace {

class ConfigureTest : public OpenZR80ATest {
 protected:
  ZrMode Mode() const {
    ZrMode mode = zrModeAudio;
    EXPECT_EQ(zrGetCurrentMode(handle_, &mode), zrNoError);
    return mode;
  }

  ZrStatus Sweep() {
    int size = 0;
    EXPECT_EQ(zrGetSweepParameters(handle_, nullptr, nullptr, nullptr, nullptr, &size), zrNoError);
    std::vector<float> min(static_cast<size_t>(size)), max(static_cast<size_t>(size));
    return zrGetSweep(handle_, min.data(), max.data(), nullptr);
  }
};

TEST_F(ConfigureTest, OnlySweepAndIQStreamingAreBuilt) {
  for (ZrMode refused : {zrModeIdle, zrModeRealTime, zrModeAudio, zrModeSegmentedIQ, zrModeIQSweepList}) {
    EXPECT_EQ(zrConfigure(handle_, refused), zrInvalidConfigurationErr) << refused;
    EXPECT_EQ(Mode(), zrModeIdle);
  }
  EXPECT_EQ(zrConfigure(handle_, static_cast<ZrMode>(7)), zrInvalidParameterErr);

  ASSERT_EQ(zrSetSweepCenterSpan(handle_, 1e9, 20e6), zrNoError);
  ASSERT_EQ(zrConfigure(handle_, zrModeSweeping), zrNoError);
  EXPECT_EQ(Mode(), zrModeSweeping);
  EXPECT_GE(Sweep(), zrNoError);
  for (ZrMode refused : {zrModeIdle, zrModeRealTime, zrModeIQSweepList}) {
    EXPECT_EQ(zrConfigure(handle_, refused), zrInvalidConfigurationErr) << refused;
  }
  EXPECT_EQ(Mode(), zrModeSweeping);
  EXPECT_GE(Sweep(), zrNoError) << "the sweep engine still runs";

  ASSERT_EQ(zrConfigure(handle_, zrModeIQStreaming), zrNoError);
  EXPECT_EQ(Mode(), zrModeIQStreaming);
  ZrSweepSettings settings{};
  EXPECT_EQ(zrGetSweepSettings(handle_, &settings), zrInvalidConfigurationErr);
  EXPECT_EQ(zrGetSweep(handle_, nullptr, nullptr, nullptr), zrInvalidConfigurationErr);
  double rate = 0.0;
  ASSERT_EQ(zrGetIQParameters(handle_, &rate, nullptr), zrNoError);
  EXPECT_EQ(rate, 50e6);
  std::vector<float> iq(2 * 4096);
  EXPECT_GE(zrGetIQ(handle_, iq.data(), 4096, nullptr, 0, nullptr, zrFalse, nullptr, nullptr), zrNoError);

  EXPECT_EQ(zrAbort(handle_), zrNoError);
  EXPECT_EQ(Mode(), zrModeIdle);
  EXPECT_EQ(zrGetIQParameters(handle_, &rate, nullptr), zrInvalidConfigurationErr);
}

// Only the fast sweep engine takes per-sweep GPIO words: the normal engine's
// configuration answers zrSetSweepGPIO with -8.
TEST_F(ConfigureTest, TheSweepSpeedChoosesTheFastOrTheNormalEngine) {
  const struct {
    const char* what;
    ZrSweepSpeed speed;
    double rbw, vbw;
    ZrBool preselector, spurReject;
    bool fast;
  } cases[] = {
      // The default Nuttall window needs 16842 points at 30 kHz, 17424 at 29.
      {"30 kHz fits", zrSweepSpeedAuto, 30e3, 30e3, zrFalse, zrFalse, true},
      {"29 kHz does not", zrSweepSpeedAuto, 29e3, 29e3, zrFalse, zrFalse, false},
      {"VBW below RBW", zrSweepSpeedAuto, 30e3, 10e3, zrFalse, zrFalse, false},
      {"preselector on", zrSweepSpeedAuto, 30e3, 30e3, zrTrue, zrFalse, false},
      {"normal asked", zrSweepSpeedNormal, 30e3, 30e3, zrFalse, zrFalse, false},
      {"fast asked", zrSweepSpeedFast, 30e3, 30e3, zrFalse, zrTrue, true},
  };
  ASSERT_EQ(zrSetSweepCenterSpan(handle_, 1e9, 20e6), zrNoError);
  for (const auto& c : cases) {
    ASSERT_EQ(zrSetSweepSpeed(handle_, c.speed), zrNoError) << c.what;
    ASSERT_EQ(zrSetSweepCoupling(handle_, c.rbw, c.vbw, 0.001), zrNoError) << c.what;
    ASSERT_EQ(zrSetPreselector(handle_, c.preselector), zrNoError) << c.what;
    ASSERT_EQ(zrSetSweepSpurReject(handle_, c.spurReject), zrNoError) << c.what;
    ASSERT_GE(zrConfigure(handle_, zrModeSweeping), zrNoError) << c.what;
    EXPECT_EQ(zrSetSweepGPIO(handle_, 0, 0x5A) == zrNoError, c.fast) << c.what;
    EXPECT_GE(Sweep(), zrNoError) << c.what;
  }
}

TEST_F(ConfigureTest, TheSweepRBWIsLimitedTo12Point5MHz) {
  ASSERT_EQ(zrSetSweepCoupling(handle_, 20e6, 20e6, 0.01), zrSettingClamped);
  ASSERT_EQ(zrConfigure(handle_, zrModeSweeping), zrNoError);
  ZrSweepSettings settings{};
  ASSERT_EQ(zrGetSweepSettings(handle_, &settings), zrNoError);
  EXPECT_EQ(settings.rbw, 12.5e6);
}

// With the 1 dB attenuator the automatic attenuation follows the reference
// level in whole dB: a level of -1e300 dBm is held at -100 by its setter and
// configures as the least attenuation, with no arithmetic out of range.
TEST_F(ConfigureTest, AReferenceLevelFarBelowRangeIsHeldAtItsFloor) {
  ASSERT_EQ(zrAdminSet1dBAttenuation(handle_, true), zrNoError);
  ASSERT_EQ(zrSetRefLevel(handle_, -1e300), zrNoError);
  double level = 0.0;
  ASSERT_EQ(zrGetRefLevel(handle_, &level), zrNoError);
  EXPECT_EQ(level, -100.0);
  ASSERT_EQ(zrSetSweepCenterSpan(handle_, 1e9, 20e6), zrNoError);
  ASSERT_EQ(zrConfigure(handle_, zrModeSweeping), zrNoError);
  EXPECT_GE(Sweep(), zrNoError);
}

// RBWs and VBWs of no use reach the sweep plans only as the narrowest RBW
// with the narrowest VBW: over the whole span that sweep needs more units
// than the counters hold, which the configure call reports, and the device
// stays usable.
TEST_F(ConfigureTest, CouplingsOfNoUseAreRefusedWithAStatus) {
  for (const double value : {0.0, -1.0, 1e-300}) {
    ASSERT_EQ(zrSetSweepCoupling(handle_, value, value, 1e-3), zrSettingClamped) << value;
    EXPECT_EQ(zrConfigure(handle_, zrModeSweeping), zrAllocationErr) << value;
    EXPECT_EQ(Mode(), zrModeIdle) << value;
  }
  ASSERT_EQ(zrSetSweepCenterSpan(handle_, 1e9, 20e6), zrNoError);
  ASSERT_EQ(zrSetSweepCoupling(handle_, 100e3, 100e3, 1e-3), zrNoError);
  ASSERT_EQ(zrConfigure(handle_, zrModeSweeping), zrNoError);
  EXPECT_GE(Sweep(), zrNoError);
}

TEST_F(ConfigureTest, StreamingRefusesWhatNeedsAnIdleUnit) {
  ASSERT_EQ(zrConfigure(handle_, zrModeIQStreaming), zrNoError);
  const uint8_t message[] = {1, 2, 3, 4};
  EXPECT_EQ(zrSetPowerState(handle_, zrPowerStateStandby), zrInvalidConfigurationErr);
  EXPECT_EQ(zrWriteGPIOImm(handle_, 1), zrInvalidConfigurationErr);
  EXPECT_EQ(zrWriteSPI(handle_, 1, 1), zrInvalidConfigurationErr);
  EXPECT_EQ(zrSetFanThreshold(handle_, 40), zrInvalidConfigurationErr);
  EXPECT_EQ(zrSetReference(handle_, zrReferenceExternal), zrInvalidConfigurationErr);
  EXPECT_EQ(zrWriteToGPS(handle_, message, 4), zrInvalidConfigurationErr);
  double bytesPerSecond = 0.0;
  EXPECT_EQ(zrNetworkedSpeedTest(handle_, 0.1, &bytesPerSecond), zrInvalidConfigurationErr);

  // A configure from standby powers the unit on first.
  ASSERT_EQ(zrAbort(handle_), zrNoError);
  ASSERT_EQ(zrSetPowerState(handle_, zrPowerStateStandby), zrNoError);
  ASSERT_EQ(zrConfigure(handle_, zrModeSweeping), zrNoError);
  ZrPowerState state = zrPowerStateStandby;
  ASSERT_EQ(zrGetPowerState(handle_, &state), zrNoError);
  EXPECT_EQ(state, zrPowerStateOn);
  EXPECT_EQ(Reg(kRFSupplyRegister), 0x000F4219u);
}

}  // namespace

}  // namespace zr_test
