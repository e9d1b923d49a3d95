// The device-number checks, queries and the acquisition gate through the
// exports against simulated units.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "sim/wz/command_packet.h"
#include "wz/tests/api/unit_fixture.h"

namespace wz_test {
using namespace wz;
namespace {

using sim::wz::Model;

class WzExports : public UnitTest {
 protected:
  // Opens a unit of `model` as device 0.
  std::shared_ptr<sim::wz::UsbUnit> Open(Model model) {
    // Plugging must come before the open, which takes no serial number and finds the unit by
    // itself. The expected number 0 holds only while no other device is open, so tests with two
    // units call this first.
    auto unit = Plug(model, 10000001);
    int32_t device = -1;
    EXPECT_EQ(wzOpenDevice(&device), wzNoError);
    EXPECT_EQ(device, 0);
    return unit;
  }
};

// Every output pointer here is null, so a wzNullPtrErr would show that an export looked at its
// pointers before the device number. A new export that takes a device number belongs in this list.
TEST_F(WzExports, BadOrFreeDeviceNumbersAreRefusedBeforeTheirPointers) {
  Open(Model::kWZ50C2);
  std::vector<std::function<wzStatus(int32_t)>> exports = {
      [](int32_t d) { return wzGetSerialNumber(d, nullptr); },
      [](int32_t d) { return wzGetFirmwareVersion(d, nullptr); },
      [](int32_t d) { return wzGetDeviceType(d, nullptr); },
      [](int32_t d) { return wzGetDeviceDiagnostics(d, nullptr, nullptr, nullptr); },
      [](int32_t d) { return wzQueryTraceInfo(d, nullptr, nullptr, nullptr); },
      [](int32_t d) { return wzQueryRealTimeInfo(d, nullptr, nullptr); },
      [](int32_t d) { return wzQueryIQParameters(d, nullptr, nullptr); },
      [](int32_t d) { return wzQueryStreamInfo(d, nullptr, nullptr, nullptr); },
      [](int32_t d) { return wzGetIQCorrection(d, nullptr); },
      [](int32_t d) { return wzGetPowerState(d, nullptr); },
      [](int32_t d) { return wzSetPowerState(d, 1); },
      [](int32_t d) { return wzSelfCal(d); },
      [](int32_t d) { return wzConfigureIO(d, 0, 0); },
      [](int32_t d) { return wzInitiate(d, 0, 0); },
      [](int32_t d) { return wzAbort(d); },
      [](int32_t d) { return wzFetchTrace(d, 0, nullptr, nullptr); },
      [](int32_t d) { return wzFetchTrace_32f(d, 0, nullptr, nullptr); },
      [](int32_t d) { return wzFetchRealTimeFrame(d, nullptr, nullptr, nullptr, nullptr); },
      [](int32_t d) { return wzGetIQ(d, nullptr); },
      [](int32_t d) { return wzFetchAudio(d, nullptr); },
      [](int32_t d) { return wzSetUARTRate(d, 0); },
      [](int32_t d) { return wzEnableUARTSweeping(d, nullptr, nullptr, 0); },
      [](int32_t d) { return wzDisableUARTSweeping(d); },
      [](int32_t d) { return wzEnableUARTStreaming(d, nullptr, nullptr, 0); },
      [](int32_t d) { return wzDisableUARTStreaming(d); },
      [](int32_t d) { return wzWriteUARTImm(d, 0); },
      [](int32_t d) { return wzPreset(d); },
      [](int32_t d) { return wzCloseDevice(d); },
  };
  for (size_t i = 0; i < exports.size(); ++i) {
    // Only device 0 is open, so 1 is a free number, while -1 and 1 << 30 would index far outside a
    // table if used unchecked.
    for (int32_t device : {8, -1, 1, 1 << 30}) EXPECT_EQ(exports[i](device), wzDeviceNotOpenErr) << i << " " << device;
  }
  // Starting from 7 shows that the refused call itself clears both counts, so a client that
  // ignores the status doesn't read stale ones.
  int32_t remaining = 7;
  int32_t loss = 7;
  EXPECT_EQ(wzGetIQUnpacked(3, nullptr, 0, nullptr, 0, 0, &remaining, &loss, nullptr, nullptr), wzDeviceNotOpenErr);
  EXPECT_EQ(remaining, 0);
  EXPECT_EQ(loss, 0);
}

TEST_F(WzExports, InitiateAdmitsOnlySweepAndIQ) {
  Open(Model::kWZ50C2);
  // 0xFFFFFFFF is -1 when read as signed, so it would slip past a signed check of the upper bound
  // alone.
  for (uint32_t mode : {1u, 7u, 8u, 2u, 0xFFFFFFFFu}) EXPECT_EQ(wzInitiate(0, mode, 0), wzInvalidParameterErr) << mode;
  // Nothing runs: the fetches find no acquisition.
  EXPECT_EQ(wzAbort(0), wzDeviceNotConfiguredErr);
  double trace[4];
  EXPECT_EQ(wzFetchTrace(0, 4, trace, trace), wzDeviceNotConfiguredErr);
  float audio[1000];
  EXPECT_EQ(wzFetchAudio(0, audio), wzDeviceNotConfiguredErr);
  uint32_t length = 0;
  double bin = 0.0;
  double start = 0.0;
  // The order of checks shows in the pair: one null pointer is reported even though nothing is
  // configured, and the missing acquisition only once all three are given.
  EXPECT_EQ(wzQueryTraceInfo(0, &length, &bin, nullptr), wzNullPtrErr);
  EXPECT_EQ(wzQueryTraceInfo(0, &length, &bin, &start), wzDeviceNotConfiguredErr);
  double rate = 0.0;
  // Here the null second pointer is not an error, so the answer is the missing acquisition.
  EXPECT_EQ(wzQueryIQParameters(0, &rate, nullptr), wzDeviceNotConfiguredErr);
  wzIQPacket packet{};
  // The zeroed packet has a null iqData, which is refused before the device state is looked at;
  // with a buffer set, the state decides.
  EXPECT_EQ(wzGetIQ(0, &packet), wzNullPtrErr);
  float samples[8];
  packet.iqData = samples;
  EXPECT_EQ(wzGetIQ(0, &packet), wzDeviceNotConfiguredErr);
}

TEST_F(WzExports, DiagnosticsComeFromTheUnitsData) {
  Open(Model::kWZ50A);  // the self-calibration sweeps bring data
  float temperature = 0.0f;
  float slot1 = 0.0f;
  // The last output is passed as null and the call still succeeds, so a client can ask for only
  // the readings it wants.
  ASSERT_EQ(wzGetDeviceDiagnostics(0, &temperature, &slot1, nullptr), wzNoError);
  EXPECT_FLOAT_EQ(temperature, 30.0f);  // the simulator's sensor
  EXPECT_FLOAT_EQ(slot1, 3.0f);         // 1000 x 0.003
}

TEST_F(WzExports, PowerStatesExistOnTheWZ50DOnly) {
  // The WZ50D is opened first and so is device 0; the literal 0 below means this unit and c the
  // WZ50C.
  const auto d = Open(Model::kWZ50D);
  Plug(Model::kWZ50C2, 10000002);
  int32_t c = -1;
  ASSERT_EQ(wzOpenDevice(&c), wzNoError);
  // The 7 must be overwritten with 0 even though the model has no power states.
  int32_t state = 7;
  EXPECT_EQ(wzGetPowerState(c, &state), wzNotSupportedErr);
  EXPECT_EQ(state, 0);
  EXPECT_EQ(wzSetPowerState(c, 1), wzNotSupportedErr);

  ASSERT_EQ(Commands(*d, sim::wz::kPowerState).size(), 1u);  // on, at open
  EXPECT_EQ(wzSetPowerState(0, 1), wzNoError);
  EXPECT_EQ(wzSetPowerState(0, 1), wzNoError);
  EXPECT_EQ(wzGetPowerState(0, &state), wzNoError);
  EXPECT_EQ(state, 1);
  EXPECT_TRUE(DeviceOf(0).IsInStandby());
  EXPECT_EQ(wzGetPowerState(0, nullptr), wzNullPtrErr);
  EXPECT_EQ(wzSetPowerState(0, 0), wzNoError);
  // Closing first lets the commands be counted without waiting for the queue to empty.
  ASSERT_EQ(wzCloseDevice(0), wzNoError);  // writes what is queued, then standby
  const auto power = Commands(*d, sim::wz::kPowerState);
  ASSERT_EQ(power.size(), 4u);  // on, one standby for two calls, on, standby at close
  EXPECT_EQ(power[1].powerState, 1);
  EXPECT_EQ(power[2].powerState, 0);
}

TEST_F(WzExports, PortWordsReachTheUnitOnlyWhenTheyChange) {
  const auto unit = Open(Model::kWZ50C2);
  // Waiting for the open's own command fixes the indexes below: entry 0 is the open's, entry 1 the
  // first change.
  ASSERT_TRUE(WaitForCommands(*unit, sim::wz::kPortConfig, 1));  // configured at open
  EXPECT_EQ(wzConfigureIO(0, 0, 0), wzNoError);                   // unchanged: nothing sent
  EXPECT_EQ(wzConfigureIO(0, 0x40, 0x2), wzNoError);
  ASSERT_TRUE(WaitForCommands(*unit, sim::wz::kPortConfig, 2));
  // The two port values are combined into one word, 0x40 | 0x2 = 0x42. Had the unchanged call
  // above sent a command, it would sit at this index instead.
  EXPECT_EQ(Commands(*unit, sim::wz::kPortConfig)[1].portWord, 0x42u);
  // An external reference drops the port-1 reference bit from the word.
  EXPECT_EQ(wzConfigureIO(0, 0x108, 0), wzNoError);
  ASSERT_TRUE(WaitForCommands(*unit, sim::wz::kPortConfig, 3));
  // 0x108 is 0x100 | 0x8; without the 0x100 bit, 0x8 is left.
  EXPECT_EQ(Commands(*unit, sim::wz::kPortConfig)[2].portWord, 0x8u);
}

TEST_F(WzExports, UartCallsCheckTheirArgumentsAndTheModel) {
  const auto unit = Open(Model::kWZ50D);
  // The arrays hold nine entries so that a count of 9 is refused for its value and would still
  // stay within bounds if it were read. The frequencies are out of order on purpose: sorting them
  // is not the client's duty.
  const double frequencies[9] = {3e9, 1e9, 2e9};
  const uint8_t data[9] = {3, 1, 2};
  const uint32_t counts[9] = {5, 0, 2};
  EXPECT_EQ(wzEnableUARTSweeping(0, nullptr, data, 3), wzNullPtrErr);
  EXPECT_EQ(wzEnableUARTSweeping(0, frequencies, data, 1), wzInvalidParameterErr);
  EXPECT_EQ(wzEnableUARTSweeping(0, frequencies, data, 9), wzInvalidParameterErr);
  EXPECT_EQ(wzEnableUARTSweeping(0, frequencies, data, 3), wzNoError);
  EXPECT_EQ(wzEnableUARTStreaming(0, data, counts, 9), wzInvalidParameterErr);
  EXPECT_EQ(wzEnableUARTStreaming(0, data, counts, 3), wzNoError);
  EXPECT_EQ(wzSetUARTRate(0, 12), wzInvalidParameterErr);
  // Setting the rate sends no port command of its own; its code first reaches the unit in the word
  // of the next wzConfigureIO.
  EXPECT_EQ(wzSetUARTRate(0, 3), wzNoError);
  // Port 2 not in UART mode.
  EXPECT_EQ(wzWriteUARTImm(0, 0x55), wzDeviceNotConfiguredErr);
  ASSERT_EQ(wzConfigureIO(0, 0, 6), wzNoError);
  ASSERT_TRUE(WaitForCommands(*unit, sim::wz::kPortConfig, 2));  // the first at open
  EXPECT_EQ(Commands(*unit, sim::wz::kPortConfig)[1].portWord, 0x800100u | 0x80000u);  // rate 3's baud code
  EXPECT_EQ(wzWriteUARTImm(0, 0x55), wzNoError);
  ASSERT_TRUE(WaitForCommands(*unit, sim::wz::kPortConfig, 3));
  // The byte travels in the top eight bits, 0x55 << 24, over the mode and baud bits already set,
  // so the whole word is 0x55C80100.
  EXPECT_EQ(Commands(*unit, sim::wz::kPortConfig)[2].portWord, 0x55000000u | 0xC00000u | 0x800100u | 0x80000u);

  Plug(Model::kWZ50C2, 10000002);
  int32_t c = -1;
  ASSERT_EQ(wzOpenDevice(&c), wzNoError);
  // The same arguments succeeded on the WZ50D, so only the model can be the reason for the
  // refusal.
  EXPECT_EQ(wzEnableUARTSweeping(c, frequencies, data, 3), wzNotSupportedErr);
  EXPECT_EQ(wzWriteUARTImm(c, 1), wzNotSupportedErr);
  EXPECT_EQ(wzSetUARTRate(c, 1), wzNotSupportedErr);
}

// Adjusted values are stored and reported with a status of their own, while refused ones leave the
// record as it was; the copy read after the initiate shows both.
TEST_F(WzExports, ConfigurationEditsTheRecordThatInitiateCopies) {
  Open(Model::kWZ50C2);
  EXPECT_EQ(wzConfigureCenterSpan(0, 1e9, 10e6), wzNoError);
  // A refused span must not disturb the 1 GHz centre set just before, which the copy is checked
  // for below.
  EXPECT_EQ(wzConfigureCenterSpan(0, 1e9, 10.0), wzInvalidSpanErr);
  EXPECT_EQ(wzConfigureLevel(0, -30.0, 45.0), wzAdjustedParameter);  // attenuation clamped to 30 dB
  // The VBW may not exceed the RBW, so 300 kHz comes down to 100 kHz.
  EXPECT_EQ(wzConfigureSweepCoupling(0, 100e3, 300e3, 0.01, 1, 0), wzAdjustedParameter);  // VBW lowered
  EXPECT_EQ(wzConfigureAcquisition(0, 1, 3), wzNoError);
  EXPECT_EQ(wzConfigureIQ(0, 3, 1e6), wzInvalidParameterErr);  // not a power of two
  // The decimation is kept as an exponent: 8 is 2^3, read back as 3 below. The bandwidth is
  // clamped without losing it.
  EXPECT_EQ(wzConfigureIQ(0, 8, 1e9), wzClampedToUpperLimit);
  // NaN is refused, so the reference level stays at the -30 set above.
  EXPECT_EQ(wzConfigureRefLevel(0, std::nan("")), wzInvalidParameterErr);
  // The size of 5 is raised to 10 in the copy, yet the call reports no adjustment.
  EXPECT_EQ(wzConfigTgSweep(0, 5, true, false), wzNoError);
  // This setting takes no device number and is read back from the library, not from a device's
  // copy.
  EXPECT_EQ(wzConfigureIQTriggerSentinel(-77), wzNoError);
  EXPECT_EQ(wz::TriggerSentinel().load(), -77);

  // The device reads its own copy, taken at initiate.
  EXPECT_DOUBLE_EQ(DeviceOf(0).SettingsCopy().center, 3e9);
  EXPECT_EQ(wzInitiate(0, 0, 0), wzNoError);
  const Settings& copy = DeviceOf(0).SettingsCopy();
  EXPECT_DOUBLE_EQ(copy.center, 1e9);
  EXPECT_DOUBLE_EQ(copy.referenceLevel, -30.0);
  EXPECT_DOUBLE_EQ(copy.attenuation, 30.0);
  EXPECT_DOUBLE_EQ(copy.vbw, 100e3);
  EXPECT_FALSE(copy.logScale);
  EXPECT_TRUE(copy.uncorrected);
  EXPECT_EQ(copy.iqDecimationExponent, 3);
  EXPECT_EQ(copy.tgSweepSize, 10);

  EXPECT_EQ(wzConfigureGain(1, 2), wzDeviceNotOpenErr);
  EXPECT_EQ(wzConfigureDemod(8, 1, 1e8, 1e5f, 1e4f, 100.0f, 50.0f), wzDeviceNotOpenErr);
}

TEST_F(WzExports, VersionTexts) {
  EXPECT_STREQ(wzGetProductID(), "7719-2304");
  // No device is open here, and the answer is still that the function is not supported.
  EXPECT_EQ(wzSyncCPUtoGPS(3, 9600), wzNotSupportedErr);
}

}  // namespace
}  // namespace wz_test
