// The check order of the exports on an open unit and on handles that name no
// open device: handle (-4), then pointers (-3), then values (-2), and only
// then the device.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "yq/tests/device/device_fixture.h"

namespace yq_test {
namespace {

// NaN compares false with any number, so a range check written as "below the minimum or above the
// maximum" lets it through. That is why the table below tries it on the setters that take
// floating-point values, and adds infinities for a few of them.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One export call with its arguments fixed and only the handle left open, so that the same call
// can be run first on bad handles and then on the open unit. The difference between the two
// results shows which check came first.
struct Call {
  std::string name;
  std::function<YqStatus(int handle)> call;
  YqStatus onOpenDevice;  // what the call gives on the open, idle unit
};

// Calls whose checks refuse them before they reach the device; each also
// names a value the handle check must come before.
std::vector<Call> RefusedCalls() {
  // These outputs are static so that the lambdas can name them without capturing, and so that they
  // still exist when the calls run, after this function has returned. Automatic variables captured
  // by reference would be gone by then.
  static double d;
  static float f;
  static int i;
  // Only 8 bytes long although one row passes a length of 1025. That row relies on the length
  // being refused before the data is read, so a call that accepted it would read past the array.
  static uint8_t bytes[8];
  // The rows come in four groups: null pointers, values out of range, numbers that are not finite,
  // and calls that pass the argument checks but need a mode the idle unit is not in. Rows with two
  // faults settle the order: a null GPS buffer with length 0 must report the pointer, not the
  // length. Among the decimations, 3 is no power of two, while 16384 is one and so shows an upper
  // limit. The last group passes null for some outputs and still gets the configuration error, so
  // those outputs are optional. It also passes single variables where a trace would go, which
  // works only because nothing is acquired.
  return {
      {"null power state", [](int h) { return yqGetPowerState(h, nullptr); }, yqNullPtrErr},
      {"null serial", [](int h) { return yqGetSerialNumber(h, nullptr); }, yqNullPtrErr},
      {"one null firmware number", [](int h) { return yqGetFirmwareVersion(h, &i, nullptr, &i); }, yqNullPtrErr},
      {"null cal date", [](int h) { return yqGetCalDate(h, nullptr); }, yqNullPtrErr},
      {"null reference", [](int h) { return yqGetReference(h, nullptr); }, yqNullPtrErr},
      {"null GPIO", [](int h) { return yqGetGPIOPort(h, nullptr); }, yqNullPtrErr},
      {"null baud", [](int h) { return yqGetUARTBaudRate(h, nullptr); }, yqNullPtrErr},
      {"null GPS state", [](int h) { return yqGetGPSState(h, nullptr); }, yqNullPtrErr},
      {"null mode", [](int h) { return yqGetCurrentMode(h, nullptr); }, yqNullPtrErr},
      {"null ref level", [](int h) { return yqGetRefLevel(h, nullptr); }, yqNullPtrErr},
      {"null IQ centre", [](int h) { return yqGetIQCenterFreq(h, nullptr); }, yqNullPtrErr},
      {"null steps", [](int h) { return yqGetIQSweepListSteps(h, nullptr); }, yqNullPtrErr},
      {"null IQ correction", [](int h) { return yqGetIQCorrection(h, nullptr); }, yqNullPtrErr},
      {"null sweep-list corrections", [](int h) { return yqIQSweepListGetCorrections(h, nullptr); }, yqNullPtrErr},
      {"null audio", [](int h) { return yqGetAudio(h, nullptr); }, yqNullPtrErr},
      {"null GPS data before its length", [](int h) { return yqWriteToGPS(h, nullptr, 0); }, yqNullPtrErr},
      {"null I/Q buffer before its length", [](int h) { return yqGetIQ(h, nullptr, 0, nullptr, 0, nullptr, yqFalse, nullptr, nullptr); }, yqNullPtrErr},
      {"null switching list",
       [](int h) { return yqSetSweepGPIOSwitching(h, nullptr, bytes, 2); }, yqNullPtrErr},
      {"power state 2", [](int h) { return yqSetPowerState(h, static_cast<YqPowerState>(2)); }, yqInvalidParameterErr},
      {"reference -1", [](int h) { return yqSetReference(h, static_cast<YqReference>(-1)); }, yqInvalidParameterErr},
      {"GPIO 7", [](int h) { return yqSetGPIOPort(h, static_cast<YqGPIOFunction>(7)); }, yqInvalidParameterErr},
      {"timebase update 2", [](int h) { return yqSetGPSTimebaseUpdate(h, static_cast<YqBool>(2)); }, yqInvalidParameterErr},
      {"GPS write of 0 bytes", [](int h) { return yqWriteToGPS(h, bytes, 0); }, yqInvalidParameterErr},
      {"GPS write beyond one packet", [](int h) { return yqWriteToGPS(h, bytes, 1025); }, yqInvalidParameterErr},
      {"detector 2", [](int h) { return yqSetSweepDetector(h, static_cast<YqDetector>(2), yqVideoLog); }, yqInvalidParameterErr},
      {"video units 4", [](int h) { return yqSetSweepDetector(h, yqDetectorAverage, static_cast<YqVideoUnits>(4)); }, yqInvalidParameterErr},
      {"scale 3", [](int h) { return yqSetSweepScale(h, static_cast<YqScale>(3)); }, yqInvalidParameterErr},
      {"window 6", [](int h) { return yqSetSweepWindow(h, static_cast<YqWindowType>(6)); }, yqInvalidParameterErr},
      {"real-time detector 2", [](int h) { return yqSetRealTimeDetector(h, static_cast<YqDetector>(2)); }, yqInvalidParameterErr},
      {"real-time scale 3", [](int h) { return yqSetRealTimeScale(h, static_cast<YqScale>(3), 0.0, 100.0); }, yqInvalidParameterErr},
      {"real-time window 6", [](int h) { return yqSetRealTimeWindow(h, static_cast<YqWindowType>(6)); }, yqInvalidParameterErr},
      {"data type 2", [](int h) { return yqSetIQDataType(h, static_cast<YqDataType>(2)); }, yqInvalidParameterErr},
      {"decimation 0", [](int h) { return yqSetIQSampleRate(h, 0); }, yqInvalidParameterErr},
      {"decimation 3", [](int h) { return yqSetIQSampleRate(h, 3); }, yqInvalidParameterErr},
      {"decimation 16384", [](int h) { return yqSetIQSampleRate(h, 16384); }, yqInvalidParameterErr},
      {"decimation -2", [](int h) { return yqSetIQSampleRate(h, -2); }, yqInvalidParameterErr},
      {"software filter 2", [](int h) { return yqSetIQSoftwareFilter(h, static_cast<YqBool>(2)); }, yqInvalidParameterErr},
      {"trigger edge 2", [](int h) { return yqSetIQExtTriggerEdge(h, static_cast<YqTriggerEdge>(2)); }, yqInvalidParameterErr},
      {"sweep-list data type 2", [](int h) { return yqSetIQSweepListDataType(h, static_cast<YqDataType>(2)); }, yqInvalidParameterErr},
      {"sweep-list corrected 2", [](int h) { return yqSetIQSweepListCorrected(h, static_cast<YqBool>(2)); }, yqInvalidParameterErr},
      {"audio type 5", [](int h) { return yqSetAudioType(h, static_cast<YqAudioType>(5)); }, yqInvalidParameterErr},
      {"mode 6", [](int h) { return yqConfigure(h, static_cast<YqMode>(6)); }, yqInvalidParameterErr},
      {"mode 99", [](int h) { return yqConfigure(h, static_cast<YqMode>(99)); }, yqInvalidParameterErr},
      {"I/Q buffer of 0", [](int h) { return yqGetIQ(h, &d, 0, nullptr, 0, nullptr, yqFalse, nullptr, nullptr); }, yqInvalidParameterErr},
      // Numbers that are not finite, refused before any arithmetic.
      {"NaN ref level", [](int h) { return yqSetRefLevel(h, kNaN); }, yqInvalidParameterErr},
      {"NaN centre", [](int h) { return yqSetSweepCenterSpan(h, kNaN, 1e6); }, yqInvalidParameterErr},
      {"infinite stop", [](int h) { return yqSetSweepStartStop(h, 1e6, kInf); }, yqInvalidParameterErr},
      {"NaN VBW", [](int h) { return yqSetSweepCoupling(h, 1e3, kNaN, 0.1); }, yqInvalidParameterErr},
      {"NaN switching frequency",
       [](int h) {
         // The first frequency is valid and the second is not, so a check that looked only at the
         // start of the list would miss it.
         const double freqs[] = {1e9, kNaN};
         return yqSetSweepGPIOSwitching(h, freqs, bytes, 2);
       },
       yqInvalidParameterErr},
      {"NaN real-time span", [](int h) { return yqSetRealTimeCenterSpan(h, 1e9, kNaN); }, yqInvalidParameterErr},
      {"NaN real-time RBW", [](int h) { return yqSetRealTimeRBW(h, kNaN); }, yqInvalidParameterErr},
      {"NaN real-time range", [](int h) { return yqSetRealTimeScale(h, yqScaleLog, 0.0, kNaN); }, yqInvalidParameterErr},
      {"NaN I/Q centre", [](int h) { return yqSetIQCenterFreq(h, kNaN); }, yqInvalidParameterErr},
      {"infinite I/Q bandwidth", [](int h) { return yqSetIQBandwidth(h, -kInf); }, yqInvalidParameterErr},
      {"NaN sweep-list frequency", [](int h) { return yqSetIQSweepListFreq(h, 0, kNaN); }, yqInvalidParameterErr},
      {"NaN sweep-list level", [](int h) { return yqSetIQSweepListRef(h, 0, kNaN); }, yqInvalidParameterErr},
      {"NaN audio centre", [](int h) { return yqSetAudioCenterFreq(h, kNaN); }, yqInvalidParameterErr},
      {"NaN audio filter", [](int h) { return yqSetAudioFilters(h, 1e4, kNaN, 100.0); }, yqInvalidParameterErr},
      {"NaN de-emphasis", [](int h) { return yqSetAudioFMDeemphasis(h, kNaN); }, yqInvalidParameterErr},
      {"NaN baud rate", [](int h) { return yqSetUARTBaudRate(h, std::numeric_limits<float>::quiet_NaN()); }, yqInvalidParameterErr},
      {"infinite baud rate", [](int h) { return yqSetUARTBaudRate(h, std::numeric_limits<float>::infinity()); }, yqInvalidParameterErr},
      {"NaN fan set point", [](int h) { return yqSetFanSetPoint(h, std::numeric_limits<float>::quiet_NaN()); }, yqInvalidParameterErr},
      // Reached the device, which refuses the mode.
      {"sweep while idle", [](int h) { return yqGetSweep(h, &f, &f, nullptr); }, yqInvalidConfigurationErr},
      {"I/Q while idle", [](int h) { return yqGetIQ(h, &d, 1, nullptr, 0, nullptr, yqFalse, nullptr, nullptr); }, yqInvalidConfigurationErr},
      {"sweep parameters while idle", [](int h) { return yqGetSweepParameters(h, &d, &d, &d, &d, &i); }, yqInvalidConfigurationErr},
      {"real-time parameters", [](int h) { return yqGetRealTimeParameters(h, &d, &i, &d, &d, &i, &i, &d); }, yqInvalidConfigurationErr},
      {"I/Q parameters while idle", [](int h) { return yqGetIQParameters(h, &d, &d); }, yqInvalidConfigurationErr},
      {"real-time frame", [](int h) { return yqGetRealTimeFrame(h, &f, &f, &f, &f, &i, nullptr); }, yqInvalidConfigurationErr},
      {"sweep-list sweep", [](int h) { return yqIQSweepListGetSweep(h, &d, nullptr); }, yqInvalidConfigurationErr},
      {"sweep-list start", [](int h) { return yqIQSweepListStartSweep(h, 0, &d, nullptr); }, yqInvalidConfigurationErr},
      {"sweep-list finish", [](int h) { return yqIQSweepListFinishSweep(h, 0); }, yqInvalidConfigurationErr},
  };
}

// Adds nothing of its own; the base class supplies OpenUnit and closes handles 0 to 8 after the
// test.
class ChecksTest : public DeviceTest {};

TEST_F(ChecksTest, HandleComesFirstThenPointersThenValues) {
  // The handle has to be 0 because the loop below uses 1 as a handle with no open device. One unit
  // serves the whole table, which works because no row is meant to change its state.
  const int open = OpenUnit();
  ASSERT_EQ(open, 0);
  for (const Call& c : RefusedCalls()) {
    // Puts the row's name into any failure inside the loop; the bad handle or the open one is told
    // apart by the message after it.
    SCOPED_TRACE(c.name);
    // The four cover different ways to be wrong: just below the range, just past the nine slots 0
    // to 8, a slot in range but not open, and the most negative int. Each row also carries a bad
    // pointer, a bad value or the wrong mode, so this error can only win if the handle is checked
    // first.
    for (int bad : {-1, 9, 1, std::numeric_limits<int>::min()}) EXPECT_EQ(c.call(bad), yqInvalidDeviceErr) << bad;
    // With a good handle the same arguments must now give their own error, which shows that the
    // result above came from the handle alone.
    EXPECT_EQ(c.call(open), c.onOpenDevice);
  }
  EXPECT_EQ(Analyzer().UnhandledWords(), 0u);
  // Starts as a mode the unit is not in, so reading idle proves that the call wrote it. Idle also
  // shows that none of the refused calls, the yqConfigure rows among them, changed the mode.
  YqMode mode = yqModeAudio;
  ASSERT_EQ(yqGetCurrentMode(open, &mode), yqNoError);
  EXPECT_EQ(mode, yqModeIdle);
}

// Pins the exact wording callers may show or compare. The codes -14, -102 and 8 lie just outside
// runs of listed codes and must fall back to the default text instead of reading beyond a table.
TEST(StatusTextTest, EveryStatusHasItsTextAndOthersTheDefault) {
  struct Case {
    // Kept as an int so that the table can hold codes with no status of their own; the cast
    // happens at the call.
    int status;
    const char* text;
  };
  const Case cases[] = {
      {-101, "Flash transfer error"},
      {-100, "File I/O error"},
      {-12, "Unknown error"},
      {-11, "Memory allocation error"},
      {-10, "Max devices connected"},
      {-9, "Invalid configuration"},
      {-8, "Sweep already active"},
      {-7, "Boot error"},
      {-6, "USB framing error"},
      {-5, "Connection lost"},
      {-4, "Invalid device specified"},
      {-3, "Null pointer specified"},
      {-2, "Invalid parameter specified"},
      {-1, "Device not found"},
      {0, "No error"},
      {1, "Setting clamped"},
      {2, "Temp drift warning"},
      {3, "ADC overflow"},
      {4, "Uncal data, potential USB data loss"},
      {5, "Exceeded CPU resources"},
      {6, "Invalid calibration data"},
      {8, "Unknown error"},
      {-13, "Aborted: the measurement was stopped while the call waited for it"},
      {-14, "Unknown error"},
      {-102, "Unknown error"},
  };
  // Compares the characters and not the pointers, and prints the code when a text differs.
  for (const Case& c : cases) EXPECT_STREQ(yqGetErrorString(static_cast<YqStatus>(c.status)), c.text) << c.status;
  // The version is fixed here as a literal, so changing what the library reports means changing
  // this line with it.
  EXPECT_STREQ(yqGetAPIVersion(), "1.0.5");
}

}  // namespace
}  // namespace yq_test
