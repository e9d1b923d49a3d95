// The check frame of the exported interface: handle, pointer and range checks
// and their statuses, the status texts, and the mended argument faults.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "zr/core/api/device_table.h"
#include "zr/core/api/device_table_test_hooks.h"
#include "instrument/base/clock_test_hooks.h"
#include "instrument/base/system_time.h"
#include "zr/core/zr_api.h"
#include "zr/core/device/zr_device.h"
#include "zr/tests/device/device_test_access.h"
#include "instrument/tests/support/scoped_data_folder.h"

namespace zr_test {

using namespace zr;

namespace {

// NaN compares false with everything, so a range check written as "below the minimum or above the
// maximum" lets it through. That is why the cases using these constants need a finiteness check of
// their own. Both are doubles; the two queue size exports take a float and get float values
// straight from numeric_limits.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using Call = std::function<ZrStatus(int)>;

// Pairs an export with a closure that fills in every argument except the handle, so one loop can
// drive exports with quite different signatures. The name is there for the failure message,
// because a std::function cannot say what it calls.
struct NamedCall {
  const char* name;
  Call call;
};

// Every export that takes a device handle, with arguments that would pass its
// own checks where that matters little: the handle is checked first.
std::vector<NamedCall> HandleTakingExports() {
  // The arguments are static for two reasons. Lambdas with an empty capture list may name them,
  // and they outlive this function, whose returned closures run only after it has ended. All rows
  // share them, so no row may rely on what a buffer holds.
  static float f[64];
  static double d[64];
  static int i[64];
  static uint8_t b[64];
  static uint32_t u[64];
  static int64_t t[64];
  static ZrGPIOStep steps[1];
  static ZrBool flag;
  static ZrDeviceType type;
  static ZrDeviceDiagnostics diagnostics;
  static ZrPowerState power;
  static ZrGPIOState gpio;
  static ZrReference reference;
  static ZrGPSState gps;
  static ZrMode mode;
  static ZrSweepSettings sweep;
  static ZrRealTimeSettings realTime;
  static uint64_t u64;
  static char text[256];
  // A new export that takes a handle needs a row here by hand: the loop that uses the list has no
  // count to compare against, so a forgotten export goes unnoticed. The first row closes the
  // handle it is given, which is one more reason the table has to be empty when the list is run.
  return {
      {"zrCloseDevice", [](int h) { return zrCloseDevice(h); }},
      {"zrPreset", [](int h) { return zrPreset(h); }},
      {"zrAbort", [](int h) { return zrAbort(h); }},
      {"zrNetworkedSpeedTest", [](int h) { return zrNetworkedSpeedTest(h, 1.0, d); }},
      {"zrGetDeviceInfo", [](int h) { return zrGetDeviceInfo(h, &type, i); }},
      {"zrGetFirmwareVersion", [](int h) { return zrGetFirmwareVersion(h, i, i, i); }},
      {"zrHasIFOutput", [](int h) { return zrHasIFOutput(h, &flag); }},
      {"zrGetDeviceDiagnostics", [](int h) { return zrGetDeviceDiagnostics(h, f, f, f); }},
      {"zrGetFullDeviceDiagnostics", [](int h) { return zrGetFullDeviceDiagnostics(h, &diagnostics); }},
      {"zrGetSFPDiagnostics", [](int h) { return zrGetSFPDiagnostics(h, f, f, f, f); }},
      {"zrSetPowerState", [](int h) { return zrSetPowerState(h, zrPowerStateOn); }},
      {"zrGetPowerState", [](int h) { return zrGetPowerState(h, &power); }},
      {"zrGetCalDate", [](int h) { return zrGetCalDate(h, &u64); }},
      {"zrSetFanThreshold", [](int h) { return zrSetFanThreshold(h, 50); }},
      {"zrGetFanThreshold", [](int h) { return zrGetFanThreshold(h, i); }},
      {"zrSetIFOutput", [](int h) { return zrSetIFOutput(h, 30e9); }},
      {"zrSetAttenuator", [](int h) { return zrSetAttenuator(h, 2); }},
      {"zrGetAttenuator", [](int h) { return zrGetAttenuator(h, i); }},
      {"zrSetRefLevel", [](int h) { return zrSetRefLevel(h, -10.0); }},
      {"zrGetRefLevel", [](int h) { return zrGetRefLevel(h, d); }},
      {"zrSetPreselector", [](int h) { return zrSetPreselector(h, zrTrue); }},
      {"zrGetPreselector", [](int h) { return zrGetPreselector(h, &flag); }},
      {"zrSetGPIOState", [](int h) { return zrSetGPIOState(h, zrGPIOStateInput, zrGPIOStateInput); }},
      {"zrGetGPIOState", [](int h) { return zrGetGPIOState(h, &gpio, &gpio); }},
      {"zrWriteGPIOImm", [](int h) { return zrWriteGPIOImm(h, 1); }},
      {"zrReadGPIOImm", [](int h) { return zrReadGPIOImm(h, b); }},
      {"zrWriteSPI", [](int h) { return zrWriteSPI(h, 1, 1); }},
      {"zrSetGPIOSweepDisabled", [](int h) { return zrSetGPIOSweepDisabled(h); }},
      {"zrSetGPIOSweep", [](int h) { return zrSetGPIOSweep(h, steps, 1); }},
      {"zrSetGPIOSwitchingDisabled", [](int h) { return zrSetGPIOSwitchingDisabled(h); }},
      {"zrSetGPIOSwitching", [](int h) { return zrSetGPIOSwitching(h, b, u, 1); }},
      {"zrSetExternalReference", [](int h) { return zrSetExternalReference(h, zrTrue); }},
      {"zrGetExternalReference", [](int h) { return zrGetExternalReference(h, &flag); }},
      {"zrSetReference", [](int h) { return zrSetReference(h, zrReferenceExternal); }},
      {"zrGetReference", [](int h) { return zrGetReference(h, &reference); }},
      {"zrSetGPSTimebaseUpdate", [](int h) { return zrSetGPSTimebaseUpdate(h, zrTrue); }},
      {"zrGetGPSTimebaseUpdate", [](int h) { return zrGetGPSTimebaseUpdate(h, &flag); }},
      {"zrGetGPSHoldoverInfo", [](int h) { return zrGetGPSHoldoverInfo(h, &flag, &u64); }},
      {"zrGetGPSState", [](int h) { return zrGetGPSState(h, &gps); }},
      {"zrGetGPSInfo", [](int h) { return zrGetGPSInfo(h, zrTrue, &flag, t, d, d, d, text, i); }},
      {"zrWriteToGPS", [](int h) { return zrWriteToGPS(h, b, 4); }},
      {"zrSetSweepSpeed", [](int h) { return zrSetSweepSpeed(h, zrSweepSpeedFast); }},
      {"zrSetSweepCenterSpan", [](int h) { return zrSetSweepCenterSpan(h, 1e9, 1e6); }},
      {"zrSetSweepStartStop", [](int h) { return zrSetSweepStartStop(h, 1e9, 2e9); }},
      {"zrSetSweepCoupling", [](int h) { return zrSetSweepCoupling(h, 1e3, 1e3, 0.1); }},
      {"zrSetSweepDetector", [](int h) { return zrSetSweepDetector(h, zrDetectorAverage, zrVideoLog); }},
      {"zrSetSweepScale", [](int h) { return zrSetSweepScale(h, zrScaleLin); }},
      {"zrSetSweepWindow", [](int h) { return zrSetSweepWindow(h, zrWindowRect); }},
      {"zrSetSweepSpurReject", [](int h) { return zrSetSweepSpurReject(h, zrTrue); }},
      {"zrSetRealTimeCenterSpan", [](int h) { return zrSetRealTimeCenterSpan(h, 1e9, 1e6); }},
      {"zrSetRealTimeRBW", [](int h) { return zrSetRealTimeRBW(h, 1e4); }},
      {"zrSetRealTimeDetector", [](int h) { return zrSetRealTimeDetector(h, zrDetectorAverage); }},
      {"zrSetRealTimeScale", [](int h) { return zrSetRealTimeScale(h, zrScaleLog, 0.0, 100.0); }},
      {"zrSetRealTimeWindow", [](int h) { return zrSetRealTimeWindow(h, zrWindowFlatTop); }},
      {"zrSetIQBaseSampleRate", [](int h) { return zrSetIQBaseSampleRate(h, zrIQStreamSampleRateNative); }},
      {"zrSetIQDataType", [](int h) { return zrSetIQDataType(h, zrDataType16sc); }},
      {"zrSetIQCenterFreq", [](int h) { return zrSetIQCenterFreq(h, 1e9); }},
      {"zrSetIQSampleRate", [](int h) { return zrSetIQSampleRate(h, 2); }},
      {"zrSetIQBandwidth", [](int h) { return zrSetIQBandwidth(h, zrFalse, 1e6); }},
      {"zrSetIQExtTriggerEdge", [](int h) { return zrSetIQExtTriggerEdge(h, zrTriggerEdgeFalling); }},
      {"zrSetIQQueueSize", [](int h) { return zrSetIQQueueSize(h, 20.0f); }},
      {"zrSetIQUSBQueueSize", [](int h) { return zrSetIQUSBQueueSize(h, 20.0f); }},
      {"zrSetIQSweepListDataType", [](int h) { return zrSetIQSweepListDataType(h, zrDataType32fc); }},
      {"zrSetIQSweepListCorrected", [](int h) { return zrSetIQSweepListCorrected(h, zrTrue); }},
      {"zrSetIQSweepListSteps", [](int h) { return zrSetIQSweepListSteps(h, 2); }},
      {"zrGetIQSweepListSteps", [](int h) { return zrGetIQSweepListSteps(h, i); }},
      {"zrSetIQSweepListFreq", [](int h) { return zrSetIQSweepListFreq(h, 0, 1e9); }},
      {"zrSetIQSweepListRef", [](int h) { return zrSetIQSweepListRef(h, 0, -10.0); }},
      {"zrSetIQSweepListAtten", [](int h) { return zrSetIQSweepListAtten(h, 0, 2); }},
      {"zrSetIQSweepListSampleCount", [](int h) { return zrSetIQSweepListSampleCount(h, 0, 100u); }},
      {"zrSetAudioCenterFreq", [](int h) { return zrSetAudioCenterFreq(h, 1e8); }},
      {"zrSetAudioType", [](int h) { return zrSetAudioType(h, zrAudioTypeAM); }},
      {"zrSetAudioFilters", [](int h) { return zrSetAudioFilters(h, 1e4, 5e3, 100.0); }},
      {"zrSetAudioFMDeemphasis", [](int h) { return zrSetAudioFMDeemphasis(h, 50.0); }},
      {"zrSetSegIQDataType", [](int h) { return zrSetSegIQDataType(h, zrDataType32fc); }},
      {"zrSetSegIQCenterFreq", [](int h) { return zrSetSegIQCenterFreq(h, 1e9); }},
      {"zrSetSegIQVideoTrigger", [](int h) { return zrSetSegIQVideoTrigger(h, -30.0, zrTriggerEdgeRising); }},
      {"zrSetSegIQExtTrigger", [](int h) { return zrSetSegIQExtTrigger(h, zrTriggerEdgeRising); }},
      {"zrSetSegIQFMTParams", [](int h) { return zrSetSegIQFMTParams(h, 512, d, d, 1); }},
      {"zrSetSegIQSegmentCount", [](int h) { return zrSetSegIQSegmentCount(h, 1); }},
      {"zrSetSegIQSegment", [](int h) { return zrSetSegIQSegment(h, 0, zrTriggerTypeImm, 0, 100, 0.1); }},
      {"zrSegIQGetMaxCaptures", [](int h) { return zrSegIQGetMaxCaptures(h, i); }},
      {"zrSegIQCaptureStart", [](int h) { return zrSegIQCaptureStart(h, 0); }},
      {"zrSegIQCaptureWait", [](int h) { return zrSegIQCaptureWait(h, 0); }},
      {"zrSegIQCaptureWaitAsync", [](int h) { return zrSegIQCaptureWaitAsync(h, 0, &flag); }},
      {"zrSegIQCaptureTimeout", [](int h) { return zrSegIQCaptureTimeout(h, 0, 0, &flag); }},
      {"zrSegIQCaptureTime", [](int h) { return zrSegIQCaptureTime(h, 0, 0, t); }},
      {"zrSegIQCaptureRead", [](int h) { return zrSegIQCaptureRead(h, 0, 0, f, 0, 1); }},
      {"zrSegIQCaptureFinish", [](int h) { return zrSegIQCaptureFinish(h, 0); }},
      {"zrSegIQCaptureFull", [](int h) { return zrSegIQCaptureFull(h, 0, f, 0, 1, t, &flag); }},
      {"zrConfigure", [](int h) { return zrConfigure(h, zrModeSweeping); }},
      {"zrGetCurrentMode", [](int h) { return zrGetCurrentMode(h, &mode); }},
      {"zrGetSweepSettings", [](int h) { return zrGetSweepSettings(h, &sweep); }},
      {"zrGetSweepParameters", [](int h) { return zrGetSweepParameters(h, d, d, d, d, i); }},
      {"zrGetRealTimeSettings", [](int h) { return zrGetRealTimeSettings(h, &realTime); }},
      {"zrGetRealTimeParameters", [](int h) { return zrGetRealTimeParameters(h, d, i, d, d, i, i, d); }},
      {"zrGetIQParameters", [](int h) { return zrGetIQParameters(h, d, d); }},
      {"zrGetIQCenterFreq", [](int h) { return zrGetIQCenterFreq(h, d); }},
      {"zrGetIQCorrection", [](int h) { return zrGetIQCorrection(h, f); }},
      {"zrIQSweepListGetCorrections", [](int h) { return zrIQSweepListGetCorrections(h, f); }},
      {"zrGetSweep", [](int h) { return zrGetSweep(h, f, f, t); }},
      {"zrStartSweep", [](int h) { return zrStartSweep(h, 0); }},
      {"zrFinishSweep", [](int h) { return zrFinishSweep(h, 0, f, f, t); }},
      {"zrSetSweepGPIO", [](int h) { return zrSetSweepGPIO(h, 0, 1); }},
      {"zrGetRealTimeFrame", [](int h) { return zrGetRealTimeFrame(h, f, f, f, f, i, t); }},
      {"zrGetIQ", [](int h) { return zrGetIQ(h, f, 1, d, 1, t, zrFalse, i, i); }},
      {"zrGetAudio", [](int h) { return zrGetAudio(h, f); }},
      {"zrIQSweepListGetSweep", [](int h) { return zrIQSweepListGetSweep(h, f, t); }},
      {"zrIQSweepListStartSweep", [](int h) { return zrIQSweepListStartSweep(h, 0, f, t); }},
      {"zrIQSweepListFinishSweep", [](int h) { return zrIQSweepListFinishSweep(h, 0); }},
      {"zrSetIQFullBandAtten", [](int h) { return zrSetIQFullBandAtten(h, 0); }},
      {"zrSetIQFullBandCorrected", [](int h) { return zrSetIQFullBandCorrected(h, zrTrue); }},
      {"zrSetIQFullBandSamples", [](int h) { return zrSetIQFullBandSamples(h, 4096); }},
      {"zrSetIQFullBandTriggerType", [](int h) { return zrSetIQFullBandTriggerType(h, zrTriggerTypeImm); }},
      {"zrSetIQFullBandVideoTrigger", [](int h) { return zrSetIQFullBandVideoTrigger(h, -40.0); }},
      {"zrSetIQFullBandTriggerTimeout", [](int h) { return zrSetIQFullBandTriggerTimeout(h, 0.5); }},
      {"zrGetIQFullBand", [](int h) { return zrGetIQFullBand(h, f, 10); }},
      {"zrGetIQFullBandSweep", [](int h) { return zrGetIQFullBandSweep(h, f, 10, 1, 2); }},
      {"zrGetFPGABuildInfo", [](int h) { return zrGetFPGABuildInfo(h); }},
      {"zrIsSecondaryBuildPresent", [](int h) { return zrIsSecondaryBuildPresent(h); }},
      {"zrSetCustomFreq", [](int h) { return zrSetCustomFreq(h); }},
      {"zrSetCustomRegister", [](int h) { return zrSetCustomRegister(h); }},
      {"zrReplaceSecondaryBuild", [](int h) { return zrReplaceSecondaryBuild(h); }},
      {"zrStartCustomData", [](int h) { return zrStartCustomData(h, 1, b); }},
      {"zrFinishCustomData", [](int h) { return zrFinishCustomData(h); }},
  };
}

// Runs every row against two kinds of bad handle: numbers outside the table, and numbers inside it
// with no device behind them. Both must give the same status, whatever else the export would
// check.
TEST(ExportHandles, BadOrEmptyHandlesAreRefusedFirst) {
  // Stops the test if an earlier test left a device in slot 0. Otherwise the calls with handle 0
  // would act on that device, beginning with zrCloseDevice, and the statuses below would say
  // nothing about empty slots.
  ASSERT_EQ(DeviceAt(0), nullptr);
  for (const NamedCall& e : HandleTakingExports()) {
    // The table has slots 0 to 15. So -1 and 16 lie just outside it, 0 and 15 are its first and
    // last slots, both empty here, and the smallest int covers a negative far from the edge.
    for (int handle : {-1, 16, 0, 15, std::numeric_limits<int>::min()}) {
      // The message names both the export and the handle, for example zrPreset(16), since all
      // failures of the double loop come from this one line.
      EXPECT_EQ(e.call(handle), zrInvalidDeviceErr) << e.name << "(" << handle << ")";
    }
  }
}

// These exports have no handle to check, so they must give their result with an empty device table
// as well.
TEST(ExportHandles, ExportsWithoutAHandleActWithoutADevice) {
  EXPECT_EQ(zrSegIQLTEResample(), zrNoError);
  EXPECT_EQ(zrSwitchFPGABuild(), zrNoError);
  // A negative number is accepted and only the NaN below is refused, so the check is not one of
  // sign.
  EXPECT_EQ(zrSetIQTriggerSentinel(-1.0), zrNoError);
  EXPECT_EQ(zrSetIQTriggerSentinel(kNaN), zrInvalidParameterErr);
  // Compares the characters and not the pointers. The expected text is written out here, so it has
  // to change together with the version the library reports.
  EXPECT_STREQ(zrGetAPIVersion(), "2.3.7");
  EXPECT_STREQ(zrGetProductID(), "");
}

// Valid filter numbers run from 0 to 10. The refused values are the two neighbours of that range,
// -1 and 11, and one far above it; the accepted ones are its two ends.
TEST(ExportHandles, TheManualPreselectorFilterIsOneOfTheElevenFilters) {
  for (const int filter : {-1, 11, 1000}) {
    EXPECT_EQ(zrAdminSetPreselectorFilter(filter), zrInvalidParameterErr) << filter;
  }
  for (const int filter : {0, 10}) EXPECT_EQ(zrAdminSetPreselectorFilter(filter), zrNoError) << filter;
  // The filter exports take no handle, so a manual choice is not bound to a device that closing
  // would clear away. Ending on the automatic call avoids leaving filter 10 chosen for the tests
  // that follow.
  EXPECT_EQ(zrAdminSetAutoPreselector(), zrNoError);
}

// ------------------------------------------------ discovery and open

TEST(ExportOpen, ArgumentChecksBeforeAnyUnitIsLookedFor) {
  // Starts at a value no device count can have, so the 0 expected further down proves that the
  // export wrote it.
  int count = -1;
  int serials[16];
  ZrDeviceType types[16];
  // The count pointer is required in both list exports. The serials array is not: the call below
  // passes null for it and still succeeds with a count of 0.
  EXPECT_EQ(zrGetDeviceList(serials, nullptr), zrNullPtrErr);
  EXPECT_EQ(zrGetDeviceList2(serials, types, nullptr), zrNullPtrErr);
  EXPECT_EQ(zrGetDeviceList(nullptr, &count), zrNoError);
  EXPECT_EQ(count, 0);

  // No slot has the number -7, so finding it unchanged after all the failed opens shows that none
  // of them touched the caller's variable.
  int handle = -7;
  // With a null pointer the answer is zrNullPtrErr, while the same serial number with a real
  // pointer gives zrDeviceNotFoundErr further down. The difference shows that the pointer is
  // checked before the search.
  EXPECT_EQ(zrOpenDeviceBySerial(nullptr, 12345678), zrNullPtrErr);
  // Each of the three calls has exactly one null among the handle and the two addresses, so each
  // pointer is shown to be checked by itself.
  EXPECT_EQ(zrOpenNetworkedDevice(&handle, nullptr, "192.168.2.10", 51665), zrNullPtrErr);
  EXPECT_EQ(zrOpenNetworkedDevice(&handle, "192.168.2.2", nullptr, 51665), zrNullPtrErr);
  EXPECT_EQ(zrOpenNetworkedDevice(nullptr, "192.168.2.2", "192.168.2.10", 51665), zrNullPtrErr);
  // From here on the arguments are good and the search really runs. The expected status holds only
  // where no unit can be found.
  EXPECT_EQ(zrOpenDevice(&handle), zrDeviceNotFoundErr);
  EXPECT_EQ(zrOpenDeviceBySerial(&handle, 12345678), zrDeviceNotFoundErr);
  EXPECT_EQ(handle, -7);  // written only on success
}

// Fills all 16 slots, then compares one and the same open call with the table full and with one
// slot free. Full gives zrMaxDevicesConnectedErr and one free slot gives zrDeviceNotFoundErr, so
// the table is checked before the search.
TEST(ExportOpen, AFullTableIsReportedBeforeAnyTransportIsMade) {
  std::vector<int> handles;
  for (int i = 0; i < 16; ++i) {
    // Puts a ready-made device straight into the table, with no discovery or transport, and keeps
    // the handle for the clean-up at the end.
    handles.push_back(InstallDeviceForTesting(DeviceTestAccess::Make(zrDeviceTypeZR80A)));
  }
  // Slots are handed out from the lowest upwards, so on a table that was empty the sixteen handles
  // run from 0 to 15. A device left over from another test would shift them and fail here.
  EXPECT_EQ(handles.front(), 0);
  EXPECT_EQ(handles.back(), 15);
  int handle = -1;
  EXPECT_EQ(zrOpenDeviceBySerial(&handle, 12345678), zrMaxDevicesConnectedErr);
  EXPECT_EQ(zrOpenNetworkedDevice(&handle, "10.0.0.1", "10.0.0.2", 51665), zrMaxDevicesConnectedErr);

  // Closing frees the slot at once: the lookup gives null, and a second close of the same number
  // is refused like any other empty handle.
  EXPECT_EQ(zrCloseDevice(3), zrNoError);
  EXPECT_EQ(DeviceAt(3), nullptr);
  EXPECT_EQ(zrCloseDevice(3), zrInvalidDeviceErr);
  // The call that was turned away for lack of room now gets past the table check, because slot 3
  // is free, and fails later at the search.
  EXPECT_EQ(zrOpenDeviceBySerial(&handle, 12345678), zrDeviceNotFoundErr);
  // Refilling slot 3 also makes the loop below right: the stored handles still include 3, and its
  // close would be refused if the slot had stayed empty. The loop leaves the table empty, as other
  // tests expect it.
  EXPECT_EQ(InstallDeviceForTesting(DeviceTestAccess::Make(zrDeviceTypeZR80A)), 3);  // lowest free
  for (int h : handles) EXPECT_EQ(zrCloseDevice(h), zrNoError);
}

TEST(ExportOpen, PausesGoThroughTheClock) {
  const instrument_test::ScopedDataFolder folder;  // the failed broadcast is logged
  // The tick counter starts at 1000 and then moves only by what the code under test waits. The
  // pauses can therefore be read off exactly, and the test does not spend real time on them.
  instrument::UseFakeClockForTesting(0, 1000);
  // The pause of 3000 ticks happens although no unit with this serial number is found, which takes
  // the counter from 1000 to 4000.
  EXPECT_EQ(zrPresetSerial(12345678), zrDeviceNotFoundErr);
  EXPECT_EQ(instrument::GetSystemTicks(), 1000u + 3000u);
  // The failed broadcast pauses for another 3000 ticks, from 4000 to 7000, so a network error does
  // not cut the wait short.
  EXPECT_EQ(zrBroadcastNetworkConfig("10.0.0.1", "10.0.0.2", 51665, zrTrue), zrNetworkErr);
  EXPECT_EQ(instrument::GetSystemTicks(), 4000u + 3000u);
  // A null address is refused before the pause, so the counter stays at 7000.
  EXPECT_EQ(zrBroadcastNetworkConfig(nullptr, "10.0.0.2", 51665, zrTrue), zrNullPtrErr);
  EXPECT_EQ(instrument::GetSystemTicks(), 7000u);
  // The fake clock is not tied to this test's scope and has to be switched off by hand. The checks
  // above are all EXPECT, which go on after a failure, so this line is still reached; an ASSERT
  // could leave the test early and keep the fake clock running for later tests.
  instrument::UseRealClockForTesting();
}

TEST(ExportOpen, NetworkMaintenanceWrappersPassArgumentsOn) {
  // Starts at 5 so that the 0 expected below proves a write. The refused call in between has no
  // count pointer and cannot have changed it.
  int count = 5;
  int serials[16];
  EXPECT_EQ(zrNetworkConfigGetDeviceList(serials, nullptr), zrNullPtrErr);
  EXPECT_EQ(zrNetworkConfigGetDeviceList(serials, &count), zrNoError);
  EXPECT_EQ(count, 0);
  int handle = -1;
  EXPECT_EQ(zrNetworkConfigOpenDevice(nullptr, 1), zrNullPtrErr);
  EXPECT_EQ(zrNetworkConfigOpenDevice(&handle, 1), zrDeviceNotFoundErr);
  char text[64];
  int port = 0;
  // Slot 0 is empty here, so the exports that take a handle must answer zrInvalidDeviceErr. The
  // other arguments are non-null and ordinary, which leaves the handle as the only thing to object
  // to.
  EXPECT_EQ(zrNetworkConfigCloseDevice(0), zrInvalidDeviceErr);
  EXPECT_EQ(zrNetworkConfigGetMAC(0, text), zrInvalidDeviceErr);
  EXPECT_EQ(zrNetworkConfigSetIP(0, "10.0.0.2", zrTrue), zrInvalidDeviceErr);
  EXPECT_EQ(zrNetworkConfigGetIP(0, text), zrInvalidDeviceErr);
  EXPECT_EQ(zrNetworkConfigSetPort(0, 51665, zrFalse), zrInvalidDeviceErr);
  EXPECT_EQ(zrNetworkConfigGetPort(0, &port), zrInvalidDeviceErr);
}

// -------------------------------------------- pointer and range checks

struct CheckCase {
  // Identifies the case in the test output. The suites are instantiated without a name generator,
  // so the test names themselves carry only an index.
  const char* what;
  // The model matters as much as the arguments: the same call can be refused on one model and
  // accepted on another, as the LTE rate cases show with zrInvalidConfigurationErr on a ZR80A and
  // zrNoError on a ZR90B.
  ZrDeviceType type;
  // Gets the handle of a fresh device. It may make preparing calls first, but only the status it
  // returns is compared.
  Call call;
  ZrStatus expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the same
// namespace as CheckCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.what; }

// Gives each case a device of its own, of the model the case asks for. Settings made by one case
// therefore cannot decide the outcome of another, and the order of the cases does not matter.
class ExportChecks : public testing::TestWithParam<CheckCase> {
 protected:
  void SetUp() override {
    handle_ = InstallDeviceForTesting(DeviceTestAccess::Make(GetParam().type));
    // A fatal failure in SetUp skips the test body, but TearDown still runs. The handle is then
    // negative, and zrCloseDevice turns it away with zrInvalidDeviceErr.
    ASSERT_GE(handle_, 0);
  }
  void TearDown() override { zrCloseDevice(handle_); }
  int handle_ = -1;
};

// This is the one body behind all the suites instantiated below. To cover another check, add a
// CheckCase to a table and not a new test.
TEST_P(ExportChecks, Status) { EXPECT_EQ(GetParam().call(handle_), GetParam().expected); }

// The tables rely on how these models differ. The ZR80A has no segmented capture and no full-band
// video trigger. The ZR80B has segmented capture. The ZR90B has it too, and also takes the LTE
// rates and the full-band video trigger.
constexpr ZrDeviceType kZR80A = zrDeviceTypeZR80A;
constexpr ZrDeviceType kZR80B = zrDeviceTypeZR80B;
constexpr ZrDeviceType kZR90B = zrDeviceTypeZR90B;

// These buffers stand in wherever a case needs a non-null pointer. They are at namespace scope so
// that lambdas without captures can name them, and they start out as zeros.
float gFloats[64];
double gDoubles[64];
uint8_t gBytes[64];
// Holds 65 steps because one case passes that count and expects a refusal. The pointer and the
// count then agree, and the count alone is what the export objects to.
ZrGPIOStep gSteps[65];

// Makes an enum value from a bare number, so that a case can pass something no enumerator stands
// for, such as Bad<ZrBool>(2). The enum type has to be spelled out at each call, because it
// appears only in the return type and cannot be deduced.
template <typename E>
E Bad(uint32_t value) {
  return static_cast<E>(value);
}

// Apart from the null under test, the arguments are meant to pass. The segmented capture exports
// run on a ZR80B or ZR90B, because a model without that hardware answers zrInvalidDeviceErr before
// the pointer matters. In zrGetIQ the trigger buffer may be null only while its size is 0: null
// with a size of 4 is refused. Getters that accept null outputs, such as zrGetAttenuator, do not
// belong in this table.
INSTANTIATE_TEST_SUITE_P(
    NullPointers, ExportChecks,
    testing::Values(
        CheckCase{"speed test result", kZR80A, [](int h) { return zrNetworkedSpeedTest(h, 1.0, nullptr); }, zrNullPtrErr},
        CheckCase{"IF output flag", kZR80A, [](int h) { return zrHasIFOutput(h, nullptr); }, zrNullPtrErr},
        CheckCase{"full diagnostics", kZR80A, [](int h) { return zrGetFullDeviceDiagnostics(h, nullptr); }, zrNullPtrErr},
        CheckCase{"power state", kZR80A, [](int h) { return zrGetPowerState(h, nullptr); }, zrNullPtrErr},
        CheckCase{"cal date", kZR80A, [](int h) { return zrGetCalDate(h, nullptr); }, zrNullPtrErr},
        CheckCase{"fan threshold", kZR80A, [](int h) { return zrGetFanThreshold(h, nullptr); }, zrNullPtrErr},
        CheckCase{"preselector", kZR80A, [](int h) { return zrGetPreselector(h, nullptr); }, zrNullPtrErr},
        CheckCase{"GPIO read", kZR80A, [](int h) { return zrReadGPIOImm(h, nullptr); }, zrNullPtrErr},
        CheckCase{"GPIO sweep steps", kZR80A, [](int h) { return zrSetGPIOSweep(h, nullptr, 1); }, zrNullPtrErr},
        CheckCase{"reference output", kZR80A, [](int h) { return zrGetExternalReference(h, nullptr); }, zrNullPtrErr},
        CheckCase{"reference", kZR80A, [](int h) { return zrGetReference(h, nullptr); }, zrNullPtrErr},
        CheckCase{"GPS timebase update", kZR80A, [](int h) { return zrGetGPSTimebaseUpdate(h, nullptr); }, zrNullPtrErr},
        CheckCase{"GPS state", kZR80A, [](int h) { return zrGetGPSState(h, nullptr); }, zrNullPtrErr},
        CheckCase{"GPS message", kZR80A, [](int h) { return zrWriteToGPS(h, nullptr, 4); }, zrNullPtrErr},
        CheckCase{"sweep list steps", kZR80A, [](int h) { return zrGetIQSweepListSteps(h, nullptr); }, zrNullPtrErr},
        CheckCase{"mask frequencies", kZR80B, [](int h) { return zrSetSegIQFMTParams(h, 512, nullptr, gDoubles, 1); }, zrNullPtrErr},
        CheckCase{"mask amplitudes", kZR80B, [](int h) { return zrSetSegIQFMTParams(h, 512, gDoubles, nullptr, 1); }, zrNullPtrErr},
        CheckCase{"max captures", kZR80B, [](int h) { return zrSegIQGetMaxCaptures(h, nullptr); }, zrNullPtrErr},
        CheckCase{"capture completed", kZR90B, [](int h) { return zrSegIQCaptureWaitAsync(h, 0, nullptr); }, zrNullPtrErr},
        CheckCase{"capture timed out", kZR90B, [](int h) { return zrSegIQCaptureTimeout(h, 0, 0, nullptr); }, zrNullPtrErr},
        CheckCase{"capture time", kZR90B, [](int h) { return zrSegIQCaptureTime(h, 0, 0, nullptr); }, zrNullPtrErr},
        CheckCase{"capture samples", kZR90B, [](int h) { return zrSegIQCaptureRead(h, 0, 0, nullptr, 0, 1); }, zrNullPtrErr},
        CheckCase{"mode", kZR80A, [](int h) { return zrGetCurrentMode(h, nullptr); }, zrNullPtrErr},
        CheckCase{"sweep settings", kZR80A, [](int h) { return zrGetSweepSettings(h, nullptr); }, zrNullPtrErr},
        CheckCase{"real-time settings", kZR80A, [](int h) { return zrGetRealTimeSettings(h, nullptr); }, zrNullPtrErr},
        CheckCase{"I/Q centre", kZR80A, [](int h) { return zrGetIQCenterFreq(h, nullptr); }, zrNullPtrErr},
        CheckCase{"I/Q correction", kZR80A, [](int h) { return zrGetIQCorrection(h, nullptr); }, zrNullPtrErr},
        CheckCase{"sweep list corrections", kZR80A, [](int h) { return zrIQSweepListGetCorrections(h, nullptr); }, zrNullPtrErr},
        CheckCase{"I/Q buffer", kZR80A, [](int h) { return zrGetIQ(h, nullptr, 16, nullptr, 0, nullptr, zrFalse, nullptr, nullptr); }, zrNullPtrErr},
        CheckCase{"trigger buffer null with a size", kZR80A, [](int h) { return zrGetIQ(h, gFloats, 16, nullptr, 4, nullptr, zrFalse, nullptr, nullptr); }, zrNullPtrErr},
        CheckCase{"audio", kZR80A, [](int h) { return zrGetAudio(h, nullptr); }, zrNullPtrErr},
        CheckCase{"full-band samples", kZR80A, [](int h) { return zrGetIQFullBand(h, nullptr, 1); }, zrNullPtrErr},
        CheckCase{"full-band sweep samples", kZR80A, [](int h) { return zrGetIQFullBandSweep(h, nullptr, 1, 1, 1); }, zrNullPtrErr},
        CheckCase{"custom buffer", kZR80A, [](int h) { return zrStartCustomData(h, 1, nullptr); }, zrNullPtrErr}));

// Most cases sit just past the edge of a range. Window values have a gap: 0 and 6 are accepted
// while 1 and 7 are refused, so comparing with the largest value would not be enough. Decimation 1
// and 4096 pass, but 0, -4, 3 and 8192 do not, which fits powers of two up to 4096. A bad
// decimation has its own status, and so do LTE rates on a model that lacks them. The "sweep list
// step outside" case uses step 0 of a list whose length was never set.
INSTANTIATE_TEST_SUITE_P(
    Ranges, ExportChecks,
    testing::Values(
        CheckCase{"power state 2", kZR80A, [](int h) { return zrSetPowerState(h, Bad<ZrPowerState>(2)); }, zrInvalidParameterErr},
        CheckCase{"preselector 2", kZR80A, [](int h) { return zrSetPreselector(h, Bad<ZrBool>(2)); }, zrInvalidParameterErr},
        CheckCase{"GPIO first 2", kZR80A, [](int h) { return zrSetGPIOState(h, Bad<ZrGPIOState>(2), zrGPIOStateOutput); }, zrInvalidParameterErr},
        CheckCase{"GPIO second 0xFFFFFFFF", kZR80A, [](int h) { return zrSetGPIOState(h, zrGPIOStateOutput, Bad<ZrGPIOState>(0xFFFFFFFF)); }, zrInvalidParameterErr},
        CheckCase{"SPI 0 bytes", kZR80A, [](int h) { return zrWriteSPI(h, 1, 0); }, zrInvalidParameterErr},
        CheckCase{"SPI 5 bytes", kZR80A, [](int h) { return zrWriteSPI(h, 1, 5); }, zrInvalidParameterErr},
        CheckCase{"GPIO sweep of 0 steps", kZR80A, [](int h) { return zrSetGPIOSweep(h, gSteps, 0); }, zrInvalidParameterErr},
        CheckCase{"GPIO sweep of 65 steps", kZR80A, [](int h) { return zrSetGPIOSweep(h, gSteps, 65); }, zrInvalidParameterErr},
        CheckCase{"reference output 2", kZR80A, [](int h) { return zrSetExternalReference(h, Bad<ZrBool>(2)); }, zrInvalidParameterErr},
        CheckCase{"reference 2", kZR80A, [](int h) { return zrSetReference(h, Bad<ZrReference>(2)); }, zrInvalidParameterErr},
        CheckCase{"GPS message of 0 bytes", kZR80A, [](int h) { return zrWriteToGPS(h, gBytes, 0); }, zrInvalidParameterErr},
        CheckCase{"sweep speed 3", kZR80A, [](int h) { return zrSetSweepSpeed(h, Bad<ZrSweepSpeed>(3)); }, zrInvalidParameterErr},
        CheckCase{"detector 2", kZR80A, [](int h) { return zrSetSweepDetector(h, Bad<ZrDetector>(2), zrVideoLog); }, zrInvalidParameterErr},
        CheckCase{"video units 4", kZR80A, [](int h) { return zrSetSweepDetector(h, zrDetectorAverage, Bad<ZrVideoUnits>(4)); }, zrInvalidParameterErr},
        CheckCase{"scale 2", kZR80A, [](int h) { return zrSetSweepScale(h, Bad<ZrScale>(2)); }, zrInvalidParameterErr},
        CheckCase{"window 1", kZR80A, [](int h) { return zrSetSweepWindow(h, Bad<ZrWindowType>(1)); }, zrInvalidParameterErr},
        CheckCase{"window 7", kZR80A, [](int h) { return zrSetSweepWindow(h, Bad<ZrWindowType>(7)); }, zrInvalidParameterErr},
        CheckCase{"window 0", kZR80A, [](int h) { return zrSetSweepWindow(h, zrWindowFlatTop); }, zrNoError},
        CheckCase{"window 6", kZR80A, [](int h) { return zrSetSweepWindow(h, zrWindowRect); }, zrNoError},
        CheckCase{"spur reject 2", kZR80A, [](int h) { return zrSetSweepSpurReject(h, Bad<ZrBool>(2)); }, zrInvalidParameterErr},
        CheckCase{"real-time detector 2", kZR80A, [](int h) { return zrSetRealTimeDetector(h, Bad<ZrDetector>(2)); }, zrInvalidParameterErr},
        CheckCase{"real-time scale 2", kZR80A, [](int h) { return zrSetRealTimeScale(h, Bad<ZrScale>(2), 0.0, 100.0); }, zrInvalidParameterErr},
        CheckCase{"real-time window 1", kZR80A, [](int h) { return zrSetRealTimeWindow(h, Bad<ZrWindowType>(1)); }, zrInvalidParameterErr},
        CheckCase{"base rate 2", kZR80A, [](int h) { return zrSetIQBaseSampleRate(h, Bad<ZrIQStreamSampleRate>(2)); }, zrInvalidParameterErr},
        CheckCase{"LTE rates on an early ZR80A", kZR80A, [](int h) { return zrSetIQBaseSampleRate(h, zrIQStreamSampleRateLTE); }, zrInvalidConfigurationErr},
        CheckCase{"LTE rates on a ZR90B", kZR90B, [](int h) { return zrSetIQBaseSampleRate(h, zrIQStreamSampleRateLTE); }, zrNoError},
        CheckCase{"I/Q data type 2", kZR80A, [](int h) { return zrSetIQDataType(h, Bad<ZrDataType>(2)); }, zrInvalidParameterErr},
        CheckCase{"decimation 3", kZR80A, [](int h) { return zrSetIQSampleRate(h, 3); }, zrInvalidDecimationErr},
        CheckCase{"decimation 0", kZR80A, [](int h) { return zrSetIQSampleRate(h, 0); }, zrInvalidDecimationErr},
        CheckCase{"decimation 8192", kZR80A, [](int h) { return zrSetIQSampleRate(h, 8192); }, zrInvalidDecimationErr},
        CheckCase{"decimation -4", kZR80A, [](int h) { return zrSetIQSampleRate(h, -4); }, zrInvalidDecimationErr},
        CheckCase{"decimation 4096", kZR80A, [](int h) { return zrSetIQSampleRate(h, 4096); }, zrNoError},
        CheckCase{"decimation 1", kZR80A, [](int h) { return zrSetIQSampleRate(h, 1); }, zrNoError},
        CheckCase{"bandwidth flag 2", kZR80A, [](int h) { return zrSetIQBandwidth(h, Bad<ZrBool>(2), 1e6); }, zrInvalidParameterErr},
        CheckCase{"trigger edge 2", kZR80A, [](int h) { return zrSetIQExtTriggerEdge(h, Bad<ZrTriggerEdge>(2)); }, zrInvalidParameterErr},
        CheckCase{"sweep list data type 2", kZR80A, [](int h) { return zrSetIQSweepListDataType(h, Bad<ZrDataType>(2)); }, zrInvalidParameterErr},
        CheckCase{"sweep list corrected 2", kZR80A, [](int h) { return zrSetIQSweepListCorrected(h, Bad<ZrBool>(2)); }, zrInvalidParameterErr},
        CheckCase{"sweep list of 0 steps", kZR80A, [](int h) { return zrSetIQSweepListSteps(h, 0); }, zrInvalidParameterErr},
        CheckCase{"sweep list step outside", kZR80A, [](int h) { return zrSetIQSweepListAtten(h, 0, 1); }, zrInvalidParameterErr},
        CheckCase{"audio type 5", kZR80A, [](int h) { return zrSetAudioType(h, Bad<ZrAudioType>(5)); }, zrInvalidParameterErr},
        CheckCase{"mode 7", kZR80A, [](int h) { return zrConfigure(h, Bad<ZrMode>(7)); }, zrInvalidParameterErr},
        CheckCase{"I/Q buffer size 0", kZR80A, [](int h) { return zrGetIQ(h, gFloats, 0, nullptr, 0, nullptr, zrFalse, nullptr, nullptr); }, zrInvalidParameterErr},
        CheckCase{"custom count 0", kZR80A, [](int h) { return zrStartCustomData(h, 0, gBytes); }, zrInvalidParameterErr},
        CheckCase{"custom count 128", kZR80A, [](int h) { return zrStartCustomData(h, 128, gBytes); }, zrInvalidParameterErr}));

// A model without the hardware answers zrInvalidDeviceErr, the same status as for a bad handle,
// even though the handle is good. On a ZR80B the statuses separate kinds of fault: a bad enum
// value or segment gives zrInvalidParameterErr, a mask that cannot be used gives
// zrInvalidConfigurationErr, and a video level of 40 is accepted with zrSettingClamped. FFT sizes
// 256, 1000 and 32768 are refused, while 16384 passes.
INSTANTIATE_TEST_SUITE_P(
    SegmentedCapture, ExportChecks,
    testing::Values(
        CheckCase{"no segmented hardware", kZR80A, [](int h) { return zrSetSegIQDataType(h, zrDataType32fc); }, zrInvalidDeviceErr},
        CheckCase{"no segmented hardware, count", zrDeviceTypeZR90C, [](int h) { return zrSetSegIQSegmentCount(h, 1); }, zrInvalidDeviceErr},
        CheckCase{"no segmented hardware, capture", zrDeviceTypeZR80C, [](int h) { return zrSegIQCaptureFull(h, 0, gFloats, 0, 1, nullptr, nullptr); }, zrInvalidDeviceErr},
        CheckCase{"data type 2", kZR80B, [](int h) { return zrSetSegIQDataType(h, Bad<ZrDataType>(2)); }, zrInvalidParameterErr},
        CheckCase{"video edge 2", kZR80B, [](int h) { return zrSetSegIQVideoTrigger(h, -20.0, Bad<ZrTriggerEdge>(2)); }, zrInvalidParameterErr},
        CheckCase{"external edge 2", kZR80B, [](int h) { return zrSetSegIQExtTrigger(h, Bad<ZrTriggerEdge>(2)); }, zrInvalidParameterErr},
        CheckCase{"video level clamped", kZR80B, [](int h) { return zrSetSegIQVideoTrigger(h, 40.0, zrTriggerEdgeFalling); }, zrSettingClamped},
        CheckCase{"mask of 0 points", kZR80B, [](int h) { return zrSetSegIQFMTParams(h, 512, gDoubles, gDoubles, 0); }, zrInvalidConfigurationErr},
        CheckCase{"mask FFT size 1000", kZR80B, [](int h) { return zrSetSegIQFMTParams(h, 1000, gDoubles, gDoubles, 1); }, zrInvalidConfigurationErr},
        CheckCase{"mask FFT size 256", kZR80B, [](int h) { return zrSetSegIQFMTParams(h, 256, gDoubles, gDoubles, 1); }, zrInvalidConfigurationErr},
        CheckCase{"mask FFT size 32768", kZR80B, [](int h) { return zrSetSegIQFMTParams(h, 32768, gDoubles, gDoubles, 1); }, zrInvalidConfigurationErr},
        CheckCase{"mask frequencies descending", kZR80B, [](int h) {
                    // The second frequency is lower than the first. The FFT size of 1024 is a
                    // power of two between the refused sizes 256 and 32768, so the order of the
                    // points is what is left to refuse.
                    const double freqs[] = {2e6, 1e6};
                    return zrSetSegIQFMTParams(h, 1024, freqs, gDoubles, 2);
                  }, zrInvalidConfigurationErr},
        CheckCase{"mask with equal neighbours", kZR80B, [](int h) {
                    // Two points at 1e6 followed by one at 2e6 must pass, so the order check
                    // refuses only a step downwards. A strict "each above the last" rule would
                    // break masks with a vertical edge, where two amplitudes share one frequency.
                    const double freqs[] = {1e6, 1e6, 2e6};
                    return zrSetSegIQFMTParams(h, 16384, freqs, gDoubles, 3);
                  }, zrNoError},
        CheckCase{"segment count 251", kZR80B, [](int h) { return zrSetSegIQSegmentCount(h, 251); }, zrInvalidParameterErr},
        CheckCase{"segment outside the list", kZR80B, [](int h) { return zrSetSegIQSegment(h, 0, zrTriggerTypeImm, 0, 100, 0.1); }, zrInvalidParameterErr},
        CheckCase{"negative pre-trigger", kZR80B, [](int h) {
                    // Segment 0 has to exist before its arguments can be judged. Without this call
                    // the index would lie outside the list, which gives the same
                    // zrInvalidParameterErr, and the case would pass without ever reaching the
                    // pre-trigger check.
                    zrSetSegIQSegmentCount(h, 1);
                    return zrSetSegIQSegment(h, 0, zrTriggerTypeExt, -1, 100, 0.1);
                  }, zrInvalidParameterErr},
        CheckCase{"negative capture size", kZR80B, [](int h) {
                    // The count is set first for the same reason as in the case above. The two
                    // sizes are 100 and -100, which add up to 0, so a check on their sum alone
                    // would miss the negative capture size.
                    zrSetSegIQSegmentCount(h, 1);
                    return zrSetSegIQSegment(h, 0, zrTriggerTypeExt, 100, -100, 0.1);
                  }, zrInvalidParameterErr},
        CheckCase{"a valid segment", kZR80B, [](int h) {
                    // The same two calls with ordinary numbers succeed. This shows that the
                    // refusals above come from the negative values and not from the way the cases
                    // are set up.
                    zrSetSegIQSegmentCount(h, 1);
                    return zrSetSegIQSegment(h, 0, zrTriggerTypeExt, 100, 1000, 0.1);
                  }, zrNoError}));

// A sweep is judged by its last index, start + (steps - 1) x step, as well as its first. From 1,
// 58 steps of 10 end at 571, above 564; from 2, 5 steps of -1 end at -2. From 100, 3 steps of
// 0x7FFFFFFF end at 4294967394, which 32-bit arithmetic would wrap to 98, so the sum needs a wider
// type. On a ZR80A the indices stop at 524: from 500, 26 steps end at 525 and are refused.
INSTANTIATE_TEST_SUITE_P(
    FullBand, ExportChecks,
    testing::Values(
        CheckCase{"atten -1", kZR80A, [](int h) { return zrSetIQFullBandAtten(h, -1); }, zrInvalidParameterErr},
        CheckCase{"atten 7", kZR80A, [](int h) { return zrSetIQFullBandAtten(h, 7); }, zrInvalidParameterErr},
        CheckCase{"atten 6", kZR80A, [](int h) { return zrSetIQFullBandAtten(h, 6); }, zrNoError},
        CheckCase{"corrected 2", kZR80A, [](int h) { return zrSetIQFullBandCorrected(h, Bad<ZrBool>(2)); }, zrInvalidParameterErr},
        CheckCase{"samples 2047", kZR80A, [](int h) { return zrSetIQFullBandSamples(h, 2047); }, zrInvalidParameterErr},
        CheckCase{"samples 32769", kZR80A, [](int h) { return zrSetIQFullBandSamples(h, 32769); }, zrInvalidParameterErr},
        CheckCase{"samples 2048", kZR80A, [](int h) { return zrSetIQFullBandSamples(h, 2048); }, zrNoError},
        CheckCase{"trigger type 3", kZR90B, [](int h) { return zrSetIQFullBandTriggerType(h, zrTriggerTypeFMT); }, zrInvalidParameterErr},
        CheckCase{"video trigger without support", kZR80A, [](int h) { return zrSetIQFullBandTriggerType(h, zrTriggerTypeVideo); }, zrInvalidConfigurationErr},
        CheckCase{"external trigger without video support", kZR80A, [](int h) { return zrSetIQFullBandTriggerType(h, zrTriggerTypeExt); }, zrNoError},
        CheckCase{"video trigger on a ZR90", kZR90B, [](int h) { return zrSetIQFullBandTriggerType(h, zrTriggerTypeVideo); }, zrNoError},
        CheckCase{"video level without support", kZR80A, [](int h) { return zrSetIQFullBandVideoTrigger(h, -10.0); }, zrInvalidConfigurationErr},
        CheckCase{"video level unclamped", kZR90B, [](int h) { return zrSetIQFullBandVideoTrigger(h, 500.0); }, zrNoError},
        CheckCase{"time-out without support", kZR80A, [](int h) { return zrSetIQFullBandTriggerTimeout(h, 0.5); }, zrInvalidConfigurationErr},
        CheckCase{"time-out 1.5 s", kZR90B, [](int h) { return zrSetIQFullBandTriggerTimeout(h, 1.5); }, zrInvalidParameterErr},
        CheckCase{"time-out -0.1 s", kZR90B, [](int h) { return zrSetIQFullBandTriggerTimeout(h, -0.1); }, zrInvalidParameterErr},
        CheckCase{"time-out 1 s", kZR90B, [](int h) { return zrSetIQFullBandTriggerTimeout(h, 1.0); }, zrNoError},
        CheckCase{"single index 565", kZR80A, [](int h) { return zrGetIQFullBand(h, gFloats, 565); }, zrInvalidParameterErr},
        CheckCase{"single index -1", kZR80A, [](int h) { return zrGetIQFullBand(h, gFloats, -1); }, zrInvalidParameterErr},
        CheckCase{"sweep start -1", kZR80A, [](int h) { return zrGetIQFullBandSweep(h, gFloats, -1, 1, 2); }, zrInvalidParameterErr},
        CheckCase{"sweep of 0 steps", kZR80A, [](int h) { return zrGetIQFullBandSweep(h, gFloats, 0, 1, 0); }, zrInvalidParameterErr},
        CheckCase{"sweep 500 + 64 steps past 564", kZR80A, [](int h) { return zrGetIQFullBandSweep(h, gFloats, 500, 1, 65); }, zrInvalidParameterErr},
        CheckCase{"sweep 1 + 57 x 10 = 571", kZR80A, [](int h) { return zrGetIQFullBandSweep(h, gFloats, 1, 10, 58); }, zrInvalidParameterErr},
        CheckCase{"sweep stepping below 0", kZR80A, [](int h) { return zrGetIQFullBandSweep(h, gFloats, 2, -1, 5); }, zrInvalidParameterErr},
        CheckCase{"sweep whose 32-bit last index wraps into range", kZR80A, [](int h) { return zrGetIQFullBandSweep(h, gFloats, 100, 0x7FFFFFFF, 3); }, zrInvalidParameterErr},
        CheckCase{"ZR80 sweep past its 525 calibrated steps", kZR80A, [](int h) { return zrGetIQFullBandSweep(h, gFloats, 500, 1, 26); }, zrInvalidParameterErr},
        CheckCase{"ZR90 sweep up to 563 reaches the capture", kZR90B, [](int h) {
                    // The last index is 500 + 63 = 563, within range. What the capture then
                    // returns is left open: every status except zrInvalidParameterErr is turned
                    // into zrNoError, so the case fails only if the range check refuses the call.
                    return zrGetIQFullBandSweep(h, gFloats, 500, 1, 64) == zrInvalidParameterErr ? zrInvalidParameterErr : zrNoError;
                  }, zrNoError},
        CheckCase{"ZR90 sweep stepping down reaches the capture", kZR90B, [](int h) {
                    // Steps down from 564 to 564 - 4 x 141 = 0 and so touches both ends of the
                    // index range. A negative step is therefore valid as long as the last index is
                    // not below 0. The status is reduced in the same way as in the case above.
                    return zrGetIQFullBandSweep(h, gFloats, 564, -141, 5) == zrInvalidParameterErr ? zrInvalidParameterErr : zrNoError;
                  }, zrNoError}));

// Every floating-point argument is refused when NaN or infinite, before any
// arithmetic. Where a setter would clamp the value instead, the case first
// makes the call otherwise valid.
ZrGPIOStep gNaNStep[1] = {{kNaN, 1}};
// The NaN is in the second place, so checking only the first element would miss it. An order check
// would miss it too, because "NaN is less than 1e6" is false. The expected zrInvalidParameterErr
// also differs from the zrInvalidConfigurationErr of a descending mask.
const double gNaNList[2] = {1e6, kNaN};
// The faultless partner of the list above. It serves once as frequencies and once as amplitudes,
// so each mask case has exactly one bad list.
const double gAscending[2] = {1e6, 2e6};

// Several of these setters are lenient with finite values: a segmented video level of 40 is
// clamped, a reference level of 35 is lowered without a warning, and a full-band video level of
// 500 is taken as it is. The same setters must still refuse a value that is not finite. The model
// in each case has to support the feature, or another status would come first.
INSTANTIATE_TEST_SUITE_P(
    NonFinite, ExportChecks,
    testing::Values(
        CheckCase{"speed test duration", kZR80A, [](int h) { return zrNetworkedSpeedTest(h, kNaN, gDoubles); }, zrInvalidParameterErr},
        CheckCase{"IF output frequency", kZR90B, [](int h) { return zrSetIFOutput(h, kInf); }, zrInvalidParameterErr},
        CheckCase{"reference level", kZR80A, [](int h) { return zrSetRefLevel(h, kNaN); }, zrInvalidParameterErr},
        CheckCase{"GPIO sweep frequency", kZR80A, [](int h) { return zrSetGPIOSweep(h, gNaNStep, 1); }, zrInvalidParameterErr},
        CheckCase{"sweep centre", kZR80A, [](int h) { return zrSetSweepCenterSpan(h, kNaN, 1e6); }, zrInvalidParameterErr},
        CheckCase{"sweep span", kZR80A, [](int h) { return zrSetSweepCenterSpan(h, 1e9, kInf); }, zrInvalidParameterErr},
        CheckCase{"sweep start", kZR80A, [](int h) { return zrSetSweepStartStop(h, -kInf, 1e9); }, zrInvalidParameterErr},
        CheckCase{"sweep stop", kZR80A, [](int h) { return zrSetSweepStartStop(h, 1e9, kNaN); }, zrInvalidParameterErr},
        CheckCase{"RBW", kZR80A, [](int h) { return zrSetSweepCoupling(h, kNaN, 1e3, 0.1); }, zrInvalidParameterErr},
        CheckCase{"VBW", kZR80A, [](int h) { return zrSetSweepCoupling(h, 1e3, kInf, 0.1); }, zrInvalidParameterErr},
        CheckCase{"sweep time", kZR80A, [](int h) { return zrSetSweepCoupling(h, 1e3, 1e3, kNaN); }, zrInvalidParameterErr},
        CheckCase{"real-time centre", kZR80A, [](int h) { return zrSetRealTimeCenterSpan(h, kNaN, 1e6); }, zrInvalidParameterErr},
        CheckCase{"real-time RBW", kZR80A, [](int h) { return zrSetRealTimeRBW(h, kInf); }, zrInvalidParameterErr},
        CheckCase{"frame reference", kZR80A, [](int h) { return zrSetRealTimeScale(h, zrScaleLog, kNaN, 100.0); }, zrInvalidParameterErr},
        CheckCase{"frame scale", kZR80A, [](int h) { return zrSetRealTimeScale(h, zrScaleLog, 0.0, kInf); }, zrInvalidParameterErr},
        CheckCase{"I/Q centre", kZR80A, [](int h) { return zrSetIQCenterFreq(h, kNaN); }, zrInvalidParameterErr},
        CheckCase{"I/Q bandwidth", kZR80A, [](int h) { return zrSetIQBandwidth(h, zrFalse, kInf); }, zrInvalidParameterErr},
        CheckCase{"queue size", kZR80A, [](int h) { return zrSetIQQueueSize(h, std::numeric_limits<float>::quiet_NaN()); }, zrInvalidParameterErr},
        CheckCase{"USB queue size", kZR80A, [](int h) { return zrSetIQUSBQueueSize(h, std::numeric_limits<float>::infinity()); }, zrInvalidParameterErr},
        CheckCase{"sweep list frequency", kZR80A, [](int h) {
                    // Gives the list one step, so that index 0 is valid. With an empty list the
                    // index itself would be refused with the same status, and the case would pass
                    // without testing the NaN.
                    zrSetIQSweepListSteps(h, 1);
                    return zrSetIQSweepListFreq(h, 0, kNaN);
                  }, zrInvalidParameterErr},
        CheckCase{"sweep list level", kZR80A, [](int h) {
                    // Makes step 0 exist here as well. Minus infinity would come out of a plain
                    // lower limit as an ordinary level, so the refusal has to come before any
                    // limiting.
                    zrSetIQSweepListSteps(h, 1);
                    return zrSetIQSweepListRef(h, 0, -kInf);
                  }, zrInvalidParameterErr},
        CheckCase{"audio centre", kZR80A, [](int h) { return zrSetAudioCenterFreq(h, kNaN); }, zrInvalidParameterErr},
        CheckCase{"audio low pass", kZR80A, [](int h) { return zrSetAudioFilters(h, 1e4, kNaN, 100.0); }, zrInvalidParameterErr},
        CheckCase{"de-emphasis", kZR80A, [](int h) { return zrSetAudioFMDeemphasis(h, kInf); }, zrInvalidParameterErr},
        CheckCase{"segmented centre", kZR80B, [](int h) { return zrSetSegIQCenterFreq(h, kNaN); }, zrInvalidParameterErr},
        CheckCase{"segmented video level", kZR80B, [](int h) { return zrSetSegIQVideoTrigger(h, kNaN, zrTriggerEdgeRising); }, zrInvalidParameterErr},
        CheckCase{"mask frequency", kZR80B, [](int h) { return zrSetSegIQFMTParams(h, 512, gNaNList, gAscending, 2); }, zrInvalidParameterErr},
        CheckCase{"mask amplitude", kZR80B, [](int h) { return zrSetSegIQFMTParams(h, 512, gAscending, gNaNList, 2); }, zrInvalidParameterErr},
        CheckCase{"segment time-out", kZR80B, [](int h) {
                    // Creates segment 0 first, since a missing segment gives the same status. The
                    // sizes 10 and 100 are ordinary, which leaves the time-out as the only bad
                    // argument.
                    zrSetSegIQSegmentCount(h, 1);
                    return zrSetSegIQSegment(h, 0, zrTriggerTypeExt, 10, 100, kNaN);
                  }, zrInvalidParameterErr},
        CheckCase{"full-band video level", kZR90B, [](int h) { return zrSetIQFullBandVideoTrigger(h, kNaN); }, zrInvalidParameterErr},
        CheckCase{"full-band time-out", kZR90B, [](int h) { return zrSetIQFullBandTriggerTimeout(h, kNaN); }, zrInvalidParameterErr}));

// ------------------------------------------------------ settings exports

class ExportSettings : public testing::Test {
 protected:
  // Installs a fresh ZR80A for each test and also looks up the device itself. The tests can then
  // set a value through an export and read what was stored directly from the device's records.
  void SetUp() override {
    handle_ = InstallDeviceForTesting(DeviceTestAccess::Make(zrDeviceTypeZR80A));
    ASSERT_GE(handle_, 0);
    // This pointer does not own the device. It is good only while the table entry exists, that is
    // until TearDown closes the handle, and a test that closes the handle itself must not use it
    // afterwards.
    device_ = DeviceAt(handle_);
  }
  void TearDown() override { zrCloseDevice(handle_); }
  int handle_ = -1;
  Device* device_ = nullptr;
};

// Both sweep setters store a negative span as 0 and report zrSettingClamped, so the call still
// takes effect and is not an error.
TEST_F(ExportSettings, StartAboveStopIsStoredAsAZeroSpan) {
  // Start 2e9 and stop 1e9 give a centre of (2e9 + 1e9) / 2 = 1.5e9 and a span of 1e9 - 2e9 =
  // -1e9, which is stored as 0. The centre is kept although the span is not. These numbers are
  // exact in a double, so plain equality is enough.
  EXPECT_EQ(zrSetSweepStartStop(handle_, 2e9, 1e9), zrSettingClamped);
  EXPECT_EQ(device_->SweepRecord().center, 1.5e9);
  EXPECT_EQ(device_->SweepRecord().span, 0.0);
  // A proper range afterwards stores its full span of 1e9. The zero span expected after the next
  // call is then a new result and not left over from the first.
  EXPECT_EQ(zrSetSweepStartStop(handle_, 1e9, 2e9), zrNoError);
  EXPECT_EQ(device_->SweepRecord().span, 1e9);
  EXPECT_EQ(zrSetSweepCenterSpan(handle_, 1e9, -1.0), zrSettingClamped);
  EXPECT_EQ(device_->SweepRecord().span, 0.0);
}

// Unlike the sweep setters, these two answer zrNoError even when they change the value. A caller
// learns of the limit only by reading the setting back, which is what each step here does.
TEST_F(ExportSettings, FrontEndAttenuationAndLevelAreLimitedSilently) {
  // Both variables start outside the limits of their settings, so a getter that wrote nothing
  // could not pass by chance.
  int atten = 99;
  double level = 99.0;
  const struct {
    // The stored value runs from -1 to 6: -5 is raised to -1, 40 is lowered to 6, and both ends
    // and a value between them are kept.
    int set, stored;
  } attens[] = {{-5, -1}, {-1, -1}, {3, 3}, {6, 6}, {40, 6}};
  for (const auto& a : attens) {
    EXPECT_EQ(zrSetAttenuator(handle_, a.set), zrNoError);
    EXPECT_EQ(zrGetAttenuator(handle_, &atten), zrNoError);
    EXPECT_EQ(atten, a.stored) << a.set;
  }
  // The level has a ceiling of 20, so 35 is stored as 20.
  EXPECT_EQ(zrSetRefLevel(handle_, 35.0), zrNoError);
  EXPECT_EQ(zrGetRefLevel(handle_, &level), zrNoError);
  EXPECT_EQ(level, 20.0);
  // Far below any level the engines are set up for, the level would leave
  // the range of the attenuation arithmetic.
  for (const double low : {-150.0, -1e300}) {
    // Both values end at the floor of -100: one lies a little below it, the other is a huge but
    // still finite number that a finiteness check alone would let through.
    EXPECT_EQ(zrSetRefLevel(handle_, low), zrNoError);
    EXPECT_EQ(zrGetRefLevel(handle_, &level), zrNoError);
    EXPECT_EQ(level, -100.0) << low;
  }
  // These two getters accept a null output and still succeed, unlike zrGetFanThreshold and others,
  // which report zrNullPtrErr. Callers may depend on either behaviour, so the two groups must not
  // be merged.
  EXPECT_EQ(zrGetAttenuator(handle_, nullptr), zrNoError);
  EXPECT_EQ(zrGetRefLevel(handle_, nullptr), zrNoError);
}

// Both exports write the same field, so the later call wins whichever name was used. A caller
// cannot hold two separate queue sizes.
TEST_F(ExportSettings, QueueSizeNamesShareOneSetter) {
  EXPECT_EQ(zrSetIQUSBQueueSize(handle_, 1.0f), zrNoError);
  // The requested 1.0 is too small and is raised to 5.24288 without a warning status. The 20 set
  // below is stored as given.
  EXPECT_FLOAT_EQ(device_->IQRecord().queueSizeMs, 5.24288f);
  EXPECT_EQ(zrSetIQQueueSize(handle_, 20.0f), zrNoError);
  EXPECT_FLOAT_EQ(device_->IQRecord().queueSizeMs, 20.0f);
}

TEST_F(ExportSettings, DeviceInfoComesFromTheDevice) {
  // Starts as a different model from the one the fixture installs, so the comparison below can
  // succeed only if the export wrote the type.
  ZrDeviceType type = zrDeviceTypeZR90C;
  int serial = -1;
  EXPECT_EQ(zrGetDeviceInfo(handle_, &type, &serial), zrNoError);
  EXPECT_EQ(type, zrDeviceTypeZR80A);
  // Both outputs are optional, so a caller may ask for the type or the serial number alone.
  EXPECT_EQ(zrGetDeviceInfo(handle_, nullptr, nullptr), zrNoError);
  int major = -1;
  // Asks for one of the three numbers and passes null for the others, which must not be an error.
  // The variable starts at -1, so the 0 expected from the test device proves a write.
  EXPECT_EQ(zrGetFirmwareVersion(handle_, &major, nullptr, nullptr), zrNoError);
  EXPECT_EQ(major, 0);
}

// -------------------------------------------------------------- status texts

TEST(StatusTexts, EveryCodeHasItsTextAndOthersTheDefault) {
  // Rows up to code 9 pin the text of each listed status. The rows after it use numbers that have
  // none: gaps such as -7 and -12, values just past the listed ones such as -1004, and the
  // smallest int. The table is filled in by hand, so a new status needs its own row, and a number
  // from the last group has to move up if it is ever given a meaning.
  const struct {
    // Held as an int because the table also contains numbers that are not status codes.
    int code;
    // Compared character for character. The default text ends in a line break and the others do
    // not, so that difference is part of what is checked.
    const char* text;
  } table[] = {
      {-1003, "Cal error"},
      {-1002, "Meas error"},
      {-1001, "Flash verify failed"},
      {-200, "Invalid calibration file version"},
      {-101, "Invalid center frequency specified"},
      {-100, "Invalid IQ decimation specified"},
      {-54, "JESD error"},
      {-53, "Network error"},
      {-52, "Failed to load core FX3 program"},
      {-51, "Max devices connected"},
      {-50, "Failed to boot FPGA"},
      {-49, "Device unable to boot"},
      {-17, "Aborted: the measurement was stopped while the call waited for it"},
      {-16, "GPS not locked"},
      {-14, "Invalid API version"},
      {-13, "Allocation error, failed to allocate memory"},
      {-11, "Data synchronization error"},
      {-10, "Invalid sweep queue position specified"},
      {-8, "Invalid configuration error"},
      {-6, "Device connection lost"},
      {-5, "Invalid parameter specified"},
      {-4, "Required pointer parameter was null"},
      {-3, "Invalid device specified"},
      {-2, "Device not found"},
      {0, "No error"},
      {1, "Setting clamped"},
      {2, "ADC overflow, Input out of range"},
      {3, "Uncal data, potential USB data loss"},
      {4, "Temperature drift warning, device uncal"},
      {5, "Span limited by preselector"},
      {6, "High temperature detected, set low power state"},
      {7, "Exceeded CPU resources"},
      {8, "API is out of date"},
      {9, "Invalid cal data, potentially corrupted"},
      {-1, "Unknown Error\n"},
      {-7, "Unknown Error\n"},
      {-9, "Unknown Error\n"},
      {-12, "Unknown Error\n"},
      {-15, "Unknown Error\n"},
      {11, "Unknown Error\n"},
      {-1004, "Unknown Error\n"},
      {std::numeric_limits<int>::min(), "Unknown Error\n"},
  };
  for (const auto& row : table) {
    // The cast lets numbers without a status reach the lookup, which must answer them with the
    // default text. The code is added to the message because many rows share that text and could
    // not be told apart by it.
    EXPECT_STREQ(zrGetErrorString(static_cast<ZrStatus>(row.code)), row.text) << row.code;
  }
}

}  // namespace

}  // namespace zr_test
