// The shipped library as a client loads it: its exports, and nothing else.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "zr/core/zr_api.h"
#include "instrument/tests/support/dynamic_symbols.h"

namespace zr_test {

// Both functions are defined in c_client.c, which is compiled as C. The C linkage makes these
// declarations, though inside zr_test, refer to those global unmangled functions.
extern "C" int ZrCClientRecordSizes(void);
extern "C" ZrStatus ZrCClientCallsThrough(int device);

namespace {

// Defined dynamic symbols of the library, demangled.
std::vector<std::string> ExportedSymbols() { return instrument_test::DynamicSymbols(NM_PROGRAM, ZR_API_LIBRARY, true); }

// The comparison covers at most the prefix's length from the start of the text. A text shorter
// than the prefix compares unequal, and an empty prefix would match everything.
bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

TEST(ZrApiLibrary, LoadsAndAnswers) {
  // RTLD_NOW resolves undefined functions at load, so a missing dependency fails here and not at
  // some later call. RTLD_LOCAL keeps the library's names out of the global scope, so they are
  // looked up through this handle.
  void* library = dlopen(ZR_API_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  // Each function is called through its declared type, as a client's
  // compiler calls it.
  auto errorString = reinterpret_cast<decltype(&zrGetErrorString)>(dlsym(library, "zrGetErrorString"));
  // A fatal check, because the next lines call through the pointer.
  ASSERT_NE(errorString, nullptr);
  EXPECT_STREQ(errorString(static_cast<ZrStatus>(9)), "Invalid cal data, potentially corrupted");
  // The fallback text ends in a newline, and the comparison is exact, so dropping the newline
  // counts as a change for clients.
  EXPECT_STREQ(errorString(static_cast<ZrStatus>(-7)), "Unknown Error\n");

  auto open = reinterpret_cast<decltype(&zrOpenDeviceBySerial)>(dlsym(library, "zrOpenDeviceBySerial"));
  ASSERT_NE(open, nullptr);
  // The null pointer must be refused with a status, not written through. The literal -4 pins the
  // number a client sees, so renumbering the enumeration fails here too.
  EXPECT_EQ(open(nullptr, 1), -4);

  // Internal functions stay inside.
  EXPECT_EQ(dlsym(library, "_ZN10instrument13GetEpochNanosEv"), nullptr);
  // dlsym takes the mangled name as stored, so these two strings have to follow any change to the
  // functions' names or parameters to keep testing them.
  EXPECT_EQ(dlsym(library, "_ZN2zr8DeviceAtEi"), nullptr);
  // Comes last, since the function pointers taken above are not valid once the library is
  // unloaded.
  dlclose(library);
}

TEST(ZrApiLibrary, CClientsLinkAndShareTheRecordLayout) {
  // Two sizes travel in one int: records of 120 and 80 bytes would give 120 + 80000 = 80120. The C
  // side computes the same sum from its own view of the header.
  EXPECT_EQ(ZrCClientRecordSizes(), static_cast<int>(sizeof(ZrSweepSettings) + 1000 * sizeof(ZrRealTimeSettings)));
  // No device is open at handle 0 here, so the error status shows that the call went from C into
  // the library and back.
  EXPECT_EQ(ZrCClientCallsThrough(0), zrInvalidDeviceErr);
}

TEST(ZrApiLibrary, ExportsTheZrInterfaceAndNothingElse) {
  const std::vector<std::string> symbols = ExportedSymbols();
  // An empty listing stops the test here, instead of reporting every required name as missing.
  ASSERT_FALSE(symbols.empty());

  // C++ names are allowed only for the families exported that way.
  const std::vector<std::string> cppFamilies = {"zrAdmin", "zrCal", "zrConfigNet", "zrConfigUSB",
                                                "zrSetVrt", "zrGetVrt"};
  std::set<std::string> plain;
  for (const std::string& s : symbols) {
    // A demangled C++ function carries its parameter list, while a C function is a bare name. The
    // parenthesis therefore tells the two apart.
    if (s.find('(') == std::string::npos) {
      EXPECT_TRUE(StartsWith(s, "zr")) << s;
      // Only bare names are collected, so a required function that lost its C linkage shows up as
      // missing below.
      plain.insert(s);
      continue;
    }
    bool known = false;
    // The match starts at the first character, so a function inside a namespace, such as one
    // beginning "zr::", belongs to no family and fails.
    for (const std::string& family : cppFamilies) known = known || StartsWith(s, family);
    EXPECT_TRUE(known) << s;
  }

  // The list is checked in one direction: removing or renaming a listed function fails, while a
  // new C export starting with "zr" passes without being added.
  const char* const required[] = {
      "zrGetDeviceList", "zrGetDeviceList2", "zrOpenDevice", "zrOpenDeviceBySerial",
      "zrOpenNetworkedDevice", "zrCloseDevice", "zrPreset", "zrPresetSerial", "zrAbort",
      "zrNetworkedSpeedTest", "zrGetDeviceInfo", "zrGetFirmwareVersion", "zrHasIFOutput",
      "zrGetDeviceDiagnostics", "zrGetFullDeviceDiagnostics", "zrGetSFPDiagnostics",
      "zrSetPowerState", "zrGetPowerState", "zrGetCalDate", "zrSetFanThreshold",
      "zrGetFanThreshold", "zrSetIFOutput", "zrSetAttenuator", "zrGetAttenuator", "zrSetRefLevel",
      "zrGetRefLevel", "zrSetPreselector", "zrGetPreselector", "zrSetGPIOState", "zrGetGPIOState",
      "zrWriteGPIOImm", "zrReadGPIOImm", "zrWriteSPI", "zrSetGPIOSweepDisabled", "zrSetGPIOSweep",
      "zrSetGPIOSwitchingDisabled", "zrSetGPIOSwitching", "zrSetExternalReference",
      "zrGetExternalReference", "zrSetReference", "zrGetReference", "zrSetGPSTimebaseUpdate",
      "zrGetGPSTimebaseUpdate", "zrGetGPSHoldoverInfo", "zrGetGPSState", "zrGetGPSInfo",
      "zrWriteToGPS", "zrSetSweepSpeed", "zrSetSweepCenterSpan", "zrSetSweepStartStop",
      "zrSetSweepCoupling", "zrSetSweepDetector", "zrSetSweepScale", "zrSetSweepWindow",
      "zrSetSweepSpurReject", "zrSetRealTimeCenterSpan", "zrSetRealTimeRBW",
      "zrSetRealTimeDetector", "zrSetRealTimeScale", "zrSetRealTimeWindow",
      "zrSetIQBaseSampleRate", "zrSetIQDataType", "zrSetIQCenterFreq", "zrSetIQSampleRate",
      "zrSetIQBandwidth", "zrSetIQExtTriggerEdge", "zrSetIQQueueSize", "zrSetIQUSBQueueSize",
      "zrSetIQTriggerSentinel", "zrSetIQSweepListDataType", "zrSetIQSweepListCorrected",
      "zrSetIQSweepListSteps", "zrGetIQSweepListSteps", "zrSetIQSweepListFreq",
      "zrSetIQSweepListRef", "zrSetIQSweepListAtten", "zrSetIQSweepListSampleCount",
      "zrSetAudioCenterFreq", "zrSetAudioType", "zrSetAudioFilters", "zrSetAudioFMDeemphasis",
      "zrSetSegIQDataType", "zrSetSegIQCenterFreq", "zrSetSegIQVideoTrigger",
      "zrSetSegIQExtTrigger", "zrSetSegIQFMTParams", "zrSetSegIQSegmentCount", "zrSetSegIQSegment",
      "zrSegIQGetMaxCaptures", "zrSegIQCaptureStart", "zrSegIQCaptureWait",
      "zrSegIQCaptureWaitAsync", "zrSegIQCaptureTimeout", "zrSegIQCaptureTime",
      "zrSegIQCaptureRead", "zrSegIQCaptureFinish", "zrSegIQCaptureFull", "zrSegIQLTEResample",
      "zrConfigure", "zrGetCurrentMode", "zrGetSweepSettings", "zrGetSweepParameters",
      "zrGetRealTimeSettings", "zrGetRealTimeParameters", "zrGetIQParameters",
      "zrGetIQCenterFreq", "zrGetIQCorrection", "zrIQSweepListGetCorrections", "zrGetSweep",
      "zrStartSweep", "zrFinishSweep", "zrSetSweepGPIO", "zrGetRealTimeFrame", "zrGetIQ",
      "zrGetAudio", "zrIQSweepListGetSweep", "zrIQSweepListStartSweep",
      "zrIQSweepListFinishSweep", "zrSetIQFullBandAtten", "zrSetIQFullBandCorrected",
      "zrSetIQFullBandSamples", "zrSetIQFullBandTriggerType", "zrSetIQFullBandVideoTrigger",
      "zrSetIQFullBandTriggerTimeout", "zrGetIQFullBand", "zrGetIQFullBandSweep",
      "zrBroadcastNetworkConfig", "zrNetworkConfigGetDeviceList", "zrNetworkConfigOpenDevice",
      "zrNetworkConfigCloseDevice", "zrNetworkConfigGetMAC", "zrNetworkConfigSetIP",
      "zrNetworkConfigGetIP", "zrNetworkConfigSetPort", "zrNetworkConfigGetPort",
      "zrGetAPIVersion", "zrGetProductID", "zrGetErrorString", "zrGetFPGABuildInfo",
      "zrIsSecondaryBuildPresent", "zrSetCustomFreq", "zrSetCustomRegister", "zrSwitchFPGABuild",
      "zrReplaceSecondaryBuild", "zrStartCustomData", "zrFinishCustomData", "zrStartDebugSystem",
      "zrStopDebugSystem"};
  // A set holds a name once at most, so the count is 1 when exported and 0 when missing. The loop
  // carries on after a failure and names each missing function.
  for (const char* name : required) EXPECT_EQ(plain.count(name), 1u) << name;
}

}  // namespace

}  // namespace zr_test
