// The configuration gate and the mode rules on an open unit: which modes are
// built, what is refused while streaming or not idle, and the port settings
// whose words reach the unit.

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "yq/tests/device/device_fixture.h"

namespace yq_test {
namespace {

YqMode ModeOf(int handle) {
  YqMode mode = static_cast<YqMode>(-1);
  EXPECT_EQ(yqGetCurrentMode(handle, &mode), yqNoError);
  return mode;
}

class ModesTest : public DeviceTest {
 protected:
  void SetUp() override {
    handle_ = OpenUnit();
    ASSERT_GE(handle_, 0);
  }

  // The unit's count of fetch words and front-end words: whether anything
  // was sent.
  std::pair<int, size_t> Traffic() { return {Analyzer().Sent().fetchWords, Analyzer().Commands().frontEndWords.size()}; }

  int handle_ = -1;
};

TEST_F(ModesTest, GateBuildsOnlySweepAndIQStreaming) {
  const YqMode refused[] = {yqModeIdle, yqModeRealTime, yqModeIQSweepList, yqModeAudio, yqModeIQFullBand};
  for (const YqMode running : {yqModeSweeping, yqModeIQStreaming}) {
    ASSERT_EQ(yqConfigure(handle_, running), yqNoError);
    EXPECT_EQ(ModeOf(handle_), running);
    for (const YqMode mode : refused) {
      EXPECT_EQ(yqConfigure(handle_, mode), yqInvalidConfigurationErr) << mode;
      EXPECT_EQ(ModeOf(handle_), running) << "the running mode stays after " << mode;
    }
  }
  EXPECT_EQ(yqConfigure(handle_, static_cast<YqMode>(6)), yqInvalidParameterErr);
  ASSERT_EQ(yqAbort(handle_), yqNoError);
  EXPECT_EQ(ModeOf(handle_), yqModeIdle);
  EXPECT_EQ(Analyzer().UnhandledWords(), 0u);
}

TEST_F(ModesTest, ConfigurePowersTheUnitOnAndSendsTheTimebase) {
  const auto before = Traffic();
  EXPECT_EQ(yqSetPowerState(handle_, yqPowerOn), yqNoError);
  EXPECT_EQ(Traffic(), before) << "the state in force sends nothing";

  ASSERT_EQ(yqSetPowerState(handle_, yqPowerStandby), yqNoError);
  YqPowerState power = yqPowerOn;
  yqGetPowerState(handle_, &power);
  ASSERT_EQ(power, yqPowerStandby);
  const uint16_t dac = Analyzer().Commands().timebaseDac;
  ASSERT_NE(dac, 0);
  Analyzer().Restart();  // forget the words recorded so far

  ASSERT_EQ(yqConfigure(handle_, yqModeSweeping), yqNoError);
  yqGetPowerState(handle_, &power);
  EXPECT_EQ(power, yqPowerOn);
  EXPECT_EQ(Analyzer().Commands().timebaseDac, dac) << "the applied value is sent again";
  EXPECT_FALSE(Analyzer().Commands().frontEndWords.empty()) << "the front end is woken";
}

TEST_F(ModesTest, FetchesAndReadBacksFollowTheMode) {
  float trace[4];
  double sample[2];
  double rate = 0;
  double bandwidth = 0;
  ASSERT_EQ(yqConfigure(handle_, yqModeSweeping), yqNoError);
  EXPECT_EQ(yqGetIQ(handle_, sample, 1, nullptr, 0, nullptr, yqFalse, nullptr, nullptr), yqInvalidConfigurationErr);
  EXPECT_EQ(yqGetIQParameters(handle_, &rate, &bandwidth), yqInvalidConfigurationErr);
  double rbw = 0;
  EXPECT_EQ(yqGetSweepParameters(handle_, &rbw, nullptr, nullptr, nullptr, nullptr), yqNoError);

  ASSERT_EQ(yqConfigure(handle_, yqModeIQStreaming), yqNoError);
  EXPECT_EQ(yqGetSweep(handle_, trace, trace, nullptr), yqInvalidConfigurationErr);
  EXPECT_EQ(yqGetSweepParameters(handle_, &rbw, nullptr, nullptr, nullptr, nullptr), yqInvalidConfigurationErr);
  EXPECT_EQ(yqGetIQParameters(handle_, &rate, &bandwidth), yqNoError);
  EXPECT_EQ(rate, 61.44e6);
  EXPECT_EQ(yqGetIQParameters(handle_, nullptr, nullptr), yqNoError) << "both outputs are optional";
  float scale = 0;
  EXPECT_EQ(yqGetIQCorrection(handle_, &scale), yqNoError);
}

TEST_F(ModesTest, CommandsAreRefusedWhileStreamingAndSendNothing) {
  ASSERT_EQ(yqSetGPIOPort(handle_, yqGPIOUARTDirect), yqNoError);
  ASSERT_EQ(yqConfigure(handle_, yqModeIQStreaming), yqNoError);
  const uint8_t message[] = {1, 2, 3};
  struct Refused {
    const char* name;
    std::function<YqStatus()> call;
  };
  const int h = handle_;
  const Refused calls[] = {
      {"reference", [h] { return yqSetReference(h, yqRefExternal); }},
      {"fan", [h] { return yqSetFanSetPoint(h, 30.0f); }},
      {"power", [h] { return yqSetPowerState(h, yqPowerStandby); }},
      {"GPS discipline", [h] { return yqSetGPSTimebaseUpdate(h, yqTrue); }},
      {"GPIO port", [h] { return yqSetGPIOPort(h, yqGPIOPPSOut); }},
      {"UART rate", [h] { return yqSetUARTBaudRate(h, 9600.0f); }},
      {"UART byte", [h] { return yqWriteUARTDirect(h, 0x55); }},
      {"GPS write", [h, &message] { return yqWriteToGPS(h, message, 3); }},
      {"GPS platform model", [h] { return yqSetGPSPlatformModel(h, yqGPSPlatformStationary); }},
  };
  const sim::yq::CommandState before = Analyzer().Commands();
  const int16_t fanBefore = unit_->FanSetPointRequested();
  for (const Refused& c : calls) EXPECT_EQ(c.call(), yqInvalidConfigurationErr) << c.name;
  // The stream's own words go on; none of the refused settings reached the
  // unit.
  const sim::yq::CommandState after = Analyzer().Commands();
  EXPECT_FALSE(after.externalReference);
  EXPECT_FALSE(after.gpsTimebaseUpdate);
  EXPECT_EQ(after.gpioWord, before.gpioWord);
  EXPECT_TRUE(after.uartBytes.empty());
  EXPECT_EQ(unit_->FanSetPointRequested(), fanBefore);
  YqPowerState power = yqPowerStandby;
  yqGetPowerState(handle_, &power);
  EXPECT_EQ(power, yqPowerOn);
  YqGPIOFunction function = yqGPIOTriggerIn;
  yqGetGPIOPort(handle_, &function);
  EXPECT_EQ(function, yqGPIOUARTDirect);

  // Queries answer from what the unit last reported.
  float voltage = 0;
  EXPECT_EQ(yqGetDeviceDiagnostics(handle_, &voltage, nullptr, nullptr), yqNoError);
  EXPECT_GT(voltage, 4.0f);
  float setPoint = 0;
  EXPECT_EQ(yqGetFanSettings(handle_, &setPoint, nullptr), yqNoError);
  EXPECT_EQ(yqGetGPSInfo(handle_, yqTrue, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), yqNoError);
}

TEST_F(ModesTest, PortSetupNeedsAnIdleUnitButSweepsAllowReferenceAndFan) {
  ASSERT_EQ(yqConfigure(handle_, yqModeSweeping), yqNoError);
  EXPECT_EQ(yqSetGPIOPort(handle_, yqGPIOLogicHigh), yqInvalidConfigurationErr);
  EXPECT_EQ(yqSetUARTBaudRate(handle_, 9600.0f), yqInvalidConfigurationErr);
  EXPECT_EQ(yqSetGPSPlatformModel(handle_, yqGPSPlatformSea), yqInvalidConfigurationErr);
  EXPECT_EQ(yqSetReference(handle_, yqRefExternal), yqNoError);
  EXPECT_TRUE(Analyzer().Commands().externalReference);
  EXPECT_EQ(yqSetFanSetPoint(handle_, 30.0f), yqNoError);
  EXPECT_EQ(unit_->FanSetPointRequested(), 30 * 16);
  YqReference reference = yqRefInternal;
  yqGetReference(handle_, &reference);
  EXPECT_EQ(reference, yqRefExternal);
}

TEST_F(ModesTest, UARTDivisorIsHeldInRangeForAnyFiniteRate) {
  struct Case {
    float baud;
    float inForce;  // 81.92 MHz / divisor
  };
  const Case cases[] = {
      {0.5f, 2500.0f},          // divisor 32768
      {0.0f, 2500.0f},          // an infinite quotient, held like any other
      {-9600.0f, 81.92e6f},     // divisor 1
      {1e9f, 81.92e6f},
      {1e-30f, 2500.0f},        // a quotient far beyond the int range
      {500000.0f, 81.92e6f / 164},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(yqSetUARTBaudRate(handle_, c.baud), yqNoError) << c.baud;
    float baud = 0;
    ASSERT_EQ(yqGetUARTBaudRate(handle_, &baud), yqNoError);
    EXPECT_FLOAT_EQ(baud, c.inForce) << c.baud;
  }
}

TEST_F(ModesTest, GPIOFunctionsSendTheirWords) {
  const uint32_t triggerInput = Analyzer().Commands().gpioWord;
  EXPECT_EQ(yqSetUARTBaudRate(handle_, 9600.0f), yqNoError);
  EXPECT_EQ(Analyzer().Commands().gpioWord, triggerInput) << "no UART set-up while the port is no UART";
  EXPECT_EQ(yqWriteUARTDirect(handle_, 0x41), yqInvalidConfigurationErr);

  ASSERT_EQ(yqSetGPIOPort(handle_, yqGPIOUARTSweep), yqNoError);
  const uint32_t uartWord = Analyzer().Commands().gpioWord;
  EXPECT_NE(uartWord, 0u);
  EXPECT_EQ(yqWriteUARTDirect(handle_, 0x41), yqInvalidConfigurationErr) << "direct writes need port function 4";

  ASSERT_EQ(yqSetGPIOPort(handle_, yqGPIOUARTDirect), yqNoError);
  ASSERT_EQ(yqWriteUARTDirect(handle_, 0x41), yqNoError);
  EXPECT_EQ(Analyzer().Commands().uartBytes, std::vector<uint8_t>{0x41});
  ASSERT_EQ(yqSetUARTBaudRate(handle_, 115200.0f), yqNoError);
  EXPECT_NE(Analyzer().Commands().gpioWord, uartWord) << "a new divisor is sent to a UART port";

  ASSERT_EQ(yqSetGPIOPort(handle_, yqGPIOLogicHigh), yqNoError);
  const uint32_t high = Analyzer().Commands().gpioWord;
  ASSERT_EQ(yqSetGPIOPort(handle_, yqGPIOLogicLow), yqNoError);
  EXPECT_NE(Analyzer().Commands().gpioWord, high);
  const auto before = Traffic();
  ASSERT_EQ(yqSetGPIOPort(handle_, yqGPIOReserved), yqNoError);
  YqGPIOFunction function = yqGPIOTriggerIn;
  yqGetGPIOPort(handle_, &function);
  EXPECT_EQ(function, yqGPIOReserved);
  EXPECT_EQ(Traffic(), before);
  EXPECT_EQ(Analyzer().UnhandledWords(), 0u);
}

}  // namespace
}  // namespace yq_test
