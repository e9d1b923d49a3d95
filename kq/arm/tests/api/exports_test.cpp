// The ARM build's exports against simulated units: the texts and versions,
// the stubs, the order of the checks, the open of number 0 and by serial
// number, a unit another program holds or this user may not open, the
// firmware gate through the exports, the modes kqInitiate
// refuses, the external reference, and close and reopen.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kq/arm/core/kq_api_arm.h"
#include "kq/arm/tests/device/arm_unit_fixture.h"
#include "kq/arm/tests/device/fake_engine.h"
#include "kq/tests/api/kq_open_exports.h"
#include "instrument/tests/support/ftdi_bridge_faults.h"

namespace kqarm_test {
namespace {

using ArmExports = ArmUnitFixture;

TEST(ArmExportTexts, StatusTextsVersionAndNotice) {
  EXPECT_STREQ(kqGetErrorString(kqUSBCommErr), "");
  EXPECT_STREQ(kqGetErrorString(kqIncompatibleFirmwareErr), "Incompatible firmware version");
  EXPECT_STREQ(kqGetErrorString(kqDeviceNotFoundErr), "Device not found");
  EXPECT_STREQ(kqGetErrorString(kqDeviceActiveErr), kqGetErrorString(kqTgNotConnectedErr));
  EXPECT_STREQ(kqGetErrorString(static_cast<kqStatus>(5)), "Invalid Status Code");
  EXPECT_STREQ(kqGetErrorString(static_cast<kqStatus>(-29)), "Invalid Status Code");
  EXPECT_STREQ(kqGetAPIVersion(), "3.0.5");
  const std::string notice = kqGetCopyright();
  ASSERT_GE(notice.size(), 9u);
  EXPECT_EQ(notice.substr(notice.size() - 9), "7741-2305");
  EXPECT_EQ(notice.find('\n'), std::string::npos);
}

TEST(ArmExportTexts, StubsAnswerAtOnceWhateverTheArguments) {
  // Device number 100 and null pointers: nothing is checked.
  const struct {
    const char* name;
    kqStatus status;
    kqStatus expected;
  } cases[] = {
      {"kqConfigAudio", kqConfigAudio(100, -1, 0, 0, 0, 0, 0), kqInvalidModeErr},
      {"kqConfigRealTime", kqConfigRealTime(100, 0, 0), kqInvalidModeErr},
      {"kqQueryRealTimeFrameInfo", kqQueryRealTimeFrameInfo(100, nullptr, nullptr), kqInvalidModeErr},
      {"kqGetRealTimeFrame", kqGetRealTimeFrame(100, nullptr, nullptr), kqInvalidModeErr},
      {"kqGetAudio", kqGetAudio(100, nullptr), kqInvalidModeErr},
      {"kqAttachTg", kqAttachTg(100), kqInvalidModeErr},
      {"kqIsTgAttached", kqIsTgAttached(100, nullptr), kqInvalidModeErr},
      {"kqConfigTgSweep", kqConfigTgSweep(100, 0, false, false), kqInvalidModeErr},
      {"kqStoreTgThru", kqStoreTgThru(100, 0), kqInvalidModeErr},
      {"kqSetTg", kqSetTg(100, 0, 0), kqInvalidModeErr},
      {"kqGetSweep_64f", kqGetSweep_64f(100, nullptr, nullptr), kqUnknownErr},
      {"kqGetPartialSweep_64f", kqGetPartialSweep_64f(100, nullptr, nullptr, nullptr, nullptr), kqUnknownErr},
      {"kqGetIQ_64f", kqGetIQ_64f(100, nullptr), kqUnknownErr},
  };
  for (const auto& c : cases) EXPECT_EQ(c.status, c.expected) << c.name;
}

TEST_F(ArmExports, ChecksTheNumberThenTheSlotThenPointers) {
  float trace[8] = {};
  for (int bad : {-1, 8}) {
    EXPECT_EQ(kqInitiate(bad, 0, 0), kqInvalidDeviceErr);
    EXPECT_EQ(kqEnableExternalReference(bad), kqInvalidDeviceErr);
    EXPECT_EQ(kqGetIQ_32f(bad, nullptr), kqInvalidDeviceErr);
  }
  EXPECT_EQ(kqEnableExternalReference(0), kqDeviceNotOpenErr);
  EXPECT_EQ(kqGetSweep_32f(0, nullptr, nullptr), kqDeviceNotOpenErr);
  EXPECT_EQ(kqGetIQ_32f(0, nullptr), kqDeviceNotOpenErr);

  AttachUnit(kKQ10);
  int device = -1;
  ASSERT_EQ(kqOpenDevice(&device), kqNoError);
  EXPECT_EQ(kqGetSweep_32f(device, nullptr, trace), kqNullPtrErr);
  EXPECT_EQ(kqGetIQ_32f(device, nullptr), kqNullPtrErr);
  EXPECT_EQ(kqGetIQ_32f(device, trace), kqDeviceNotConfiguredErr);
}

TEST_F(ArmExports, OpenDeviceTakesNumberZeroAndNeverOpensOverIt) {
  int device = 7;
  EXPECT_EQ(kqOpenDevice(nullptr), kqNullPtrErr);
  EXPECT_EQ(kqOpenDevice(&device), kqDeviceNotFoundErr);
  EXPECT_EQ(device, 0);

  AttachUnit(kKQ10, 11111111);
  AttachUnit(kKQ30, 22222222);
  device = 7;
  ASSERT_EQ(kqOpenDevice(&device), kqNoError);
  EXPECT_EQ(device, 0);
  int serial = 0;
  ASSERT_EQ(kqGetSerialNumber(0, &serial), kqNoError);
  EXPECT_EQ(serial, 11111111);

  // Number 0 is open: the second unit is not opened over it, and the first
  // one stays as it was.
  Unit(1).ClearFrames();
  EXPECT_EQ(kqOpenDevice(&device), kqDeviceActiveErr);
  EXPECT_TRUE(Commands(1).empty());
  ASSERT_EQ(kqGetSerialNumber(0, &serial), kqNoError);
  EXPECT_EQ(serial, 11111111);

  // Closed, number 0 opens again (the first free pair: the first unit).
  EXPECT_EQ(kqCloseDevice(0), kqNoError);
  EXPECT_EQ(kqGetSerialNumber(0, &serial), kqDeviceNotOpenErr);
  ASSERT_EQ(kqOpenDevice(&device), kqNoError);
  ASSERT_EQ(kqGetSerialNumber(0, &serial), kqNoError);
  EXPECT_EQ(serial, 11111111);
}

// The serial number has no effect: each open takes the next unit no process
// has open, even when the number is that of a unit open already, and none
// is ever opened twice.
TEST_F(ArmExports, OpenBySerialNumberTakesTheFirstFreeUnit) {
  AttachUnit(kKQ10, 11111111);
  AttachUnit(kKQ30, 22222222);
  AttachUnit(kKQ10, 33333333);
  int device = -1;
  int serial = 0;
  kqDeviceType type = 0;
  ASSERT_EQ(kqOpenDeviceBySerialNumber(&device, 22222222), kqNoError);
  EXPECT_EQ(device, 0);
  ASSERT_EQ(kqGetSerialNumber(device, &serial), kqNoError);
  EXPECT_EQ(serial, 11111111);
  ASSERT_EQ(kqOpenDeviceBySerialNumber(&device, 11111111), kqNoError);
  EXPECT_EQ(device, 1);
  ASSERT_EQ(kqGetDeviceType(device, &type), kqNoError);
  EXPECT_EQ(type, 4);
  ASSERT_EQ(kqOpenDeviceBySerialNumber(&device, 11111111), kqNoError);
  EXPECT_EQ(device, 2);
  ASSERT_EQ(kqGetSerialNumber(device, &serial), kqNoError);
  EXPECT_EQ(serial, 33333333);
  device = -1;
  EXPECT_EQ(kqOpenDeviceBySerialNumber(&device, 33333333), kqDeviceNotFoundErr) << "no free unit is left";
  EXPECT_EQ(device, -1);
}

TEST_F(ArmExports, AUnitAnotherProgramHoldsIsRefusedUntouched) {
  const int bridge = AttachUnit(kKQ10).bridge;
  instrument_test::ExpectRefusedWhileAnotherProgramHoldsIt(kq_test::KqOpenExports(),
                                                            instrument_test::FtdiBridgeFaults(bridge, 12345678));
}

TEST_F(ArmExports, APermissionIsToldOnlyAfterTheOpenThatMetIt) {
  const int bridge = AttachUnit(kKQ10).bridge;
  instrument_test::ExpectPermissionToldOnlyAfterTheOpenThatMetIt(
      kq_test::KqOpenExports(), instrument_test::FtdiBridgeFaults(bridge, 12345678));
}

TEST_F(ArmExports, OldFirmwareOpensWithItsNumberSoThatItCanBeClosed) {
  AttachUnit({'3', '1', '1'});
  int device = -1;
  EXPECT_EQ(kqOpenDeviceBySerialNumber(&device, 0), kqIncompatibleFirmwareErr);
  ASSERT_EQ(device, 0);
  kqDeviceType type = 0;
  EXPECT_EQ(kqGetDeviceType(device, &type), kqNoError);
  EXPECT_EQ(type, 4);
  EXPECT_EQ(kqCloseDevice(device), kqNoError);
  device = -1;
  EXPECT_EQ(kqOpenDevice(&device), kqIncompatibleFirmwareErr);
  EXPECT_EQ(device, 0);
  EXPECT_EQ(kqGetDeviceType(device, &type), kqNoError);
}

TEST_F(ArmExports, InitiateAdmitsIdleSweepAndIQOnly) {
  BuiltEngine built;
  UseFakeEngines(&built, -42.0f);
  AttachUnit(kKQ10);
  int device = -1;
  ASSERT_EQ(kqOpenDevice(&device), kqNoError);
  std::vector<float> min(FakeEngine::kSweepLength), max(FakeEngine::kSweepLength);
  for (int mode : {1, 3, 4}) {
    ASSERT_EQ(kqInitiate(device, 0, 0), kqNoError);
    EXPECT_EQ(kqInitiate(device, mode, 0), kqInvalidParameterErr) << mode;
    // The running sweep was stopped all the same.
    EXPECT_EQ(kqGetSweep_32f(device, min.data(), max.data()), kqDeviceNotConfiguredErr) << mode;
  }
  // The configured record reaches the device.
  ASSERT_EQ(kqConfigSweepCoupling(device, 800.0, 800.0, false), kqNoError);
  ASSERT_EQ(kqConfigCenterSpan(device, 100e6, 100e3), kqNoError);
  EXPECT_EQ(kqInitiate(device, 0, 0), kqBandwidthClamped);
  EXPECT_EQ(built.rbw, 1e3);
  EXPECT_EQ(kqGetSweep_32f(device, min.data(), max.data()), kqNoError);
  EXPECT_EQ(max.back(), -42.0f);
  int length = 0;
  double start = 0.0, bin = 0.0;
  EXPECT_EQ(kqQuerySweepInfo(device, &length, &start, &bin), kqNoError);
  EXPECT_EQ(length, FakeEngine::kSweepLength);

  ASSERT_EQ(kqConfigIQ(device, 4, 20e3), kqNoError);
  ASSERT_EQ(kqInitiate(device, 2, 0), kqNoError);
  int perPacket = 0;
  EXPECT_EQ(kqQueryStreamInfo(device, &perPacket, nullptr, nullptr), kqNoError);
  EXPECT_EQ(perPacket, 4096);
  EXPECT_EQ(kqGetIQ_32f(device, min.data()), kqNoError);
  EXPECT_EQ(min[0], FakeEngine::kIQValue);
  EXPECT_EQ(kqGetSweep_32f(device, min.data(), max.data()), kqInvalidModeErr);
  int begin = 0;
  int end = 0;
  EXPECT_EQ(kqGetPartialSweep_32f(device, min.data(), max.data(), &begin, &end), kqInvalidModeErr);

  // The digitizer decimates by at most 16: a finer decimation builds nothing.
  ASSERT_EQ(kqConfigIQ(device, 32, 5e3), kqNoError);
  EXPECT_EQ(kqInitiate(device, 2, 0), kqInvalidParameterErr);
  EXPECT_EQ(kqGetIQ_32f(device, min.data()), kqDeviceNotConfiguredErr);
}

TEST_F(ArmExports, ExternalReferenceStopsTheMeasurementAndReportsNone) {
  BuiltEngine built;
  UseFakeEngines(&built);
  AttachUnit(kKQ30);
  int device = -1;
  ASSERT_EQ(kqOpenDevice(&device), kqNoError);
  ASSERT_EQ(kqInitiate(device, 0, 0), kqNoError);
  EXPECT_EQ(kqEnableExternalReference(device), kqExternalReferenceNotFound);
  float trace[FakeEngine::kSweepLength];
  EXPECT_EQ(kqGetSweep_32f(device, trace, trace), kqDeviceNotConfiguredErr);
}

// The self test and the IF output run over this build's link and its
// single-precision captures.
TEST_F(ArmExports, SelfTestAndIFOutputOverThisBuildsLink) {
  AttachUnit(kKQ10, 11111111, [](sim::kq::KqSetup& setup) { setup.tones = {{140e6, 0.05}}; });
  int device = -1;
  ASSERT_EQ(kqOpenDevice(&device), kqNoError);
  kqSelfTestResults results{};
  ASSERT_EQ(kqSelfTest(device, &results), kqNoError);
  // One more attenuator step (5 dB on a KQ10) takes one step off the level.
  EXPECT_NEAR(results.attenStep, -5.0, 0.5);
  EXPECT_TRUE(results.attenPass);
  EXPECT_EQ(Commands().back(), (Bytes{'O', 0})) << "the test signal is off again";
  EXPECT_EQ(kqConfigIFOutput(device, 1e9, 63e6, 0, 0), kqInvalidDeviceErr);
  ASSERT_EQ(kqCloseDevice(device), kqNoError);

  units_.clear();
  sim::ftdi::ResetBus();
  AttachUnit(kKQ30);
  ASSERT_EQ(kqOpenDevice(&device), kqNoError);
  EXPECT_EQ(kqConfigIFOutput(device, 1e9, 63e6, 0, 0), kqNoError);
  EXPECT_EQ(kqConfigIFOutput(device, 1e9, -36e6, 40, 70), kqParameterClamped);
}

}  // namespace
}  // namespace kqarm_test
