// Every export's checks in their order (device number, open slot, pointers,
// values) and what the exports forward, against a simulated KQ10.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <new>
#include <vector>

#include "kq/core/model/sampling.h"
#include "kq/core/api/device_table.h"
#include "kq/core/kq_api.h"
#include "kq/tests/device/fake_engine.h"
#include "kq/tests/device/unit_fixture.h"

namespace kq_test {
namespace {

// Drives the exports against simulated units and compares the status each call returns, and in
// places the stored settings or fetched data. One table of calls runs first with bad device
// numbers, then with a closed slot, then on an open idle unit, which shows the order of the
// checks. The other tests cover separate settings per device, exceptions stopped at the interface,
// queries that depend on the running mode, and a self-test refused by model. Where an engine has
// to run, the maker is replaced before kqInitiate, because that call builds the engine.
constexpr int kExportsSerial = 27182818;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Non-finite values are refused, not clamped: kqConfigLevel turns 25.0 into a clamp status but
// answers infinity with kqInvalidParameterErr.
constexpr double kInf = std::numeric_limits<double>::infinity();

class KqExports : public UnitFixture {
 protected:
  // The codes '2' and '1' select a KQ10. The result is the device number, and the tests rely on
  // these being given out from 0 upwards; units attached side by side need different serials.
  int OpenKQ10(int serial = kExportsSerial) {
    AttachUnit('2', '1', serial);
    return OpenSerial(serial);
  }
};

struct ExportCase {
  const char* name;
  // Takes the device number as its argument, so that the same call, with the same bad pointers or
  // values, can be repeated for an invalid number, a closed slot and an open unit.
  std::function<kqStatus(int)> call;
  kqStatus whenOpen;  // on an open KQ10, idle
};

// Most cases carry a fault of their own, such as a null pointer or a NaN. Getting the
// device-number or not-open status in spite of it proves that those checks come first.
TEST_F(KqExports, CheckDeviceNumberThenOpenSlotThenPointersThenValues) {
  float f[4] = {};
  double d[4] = {};
  int i[4] = {};
  // Each packet breaks one rule only: noData has a count of 4 but a null iqData, while noCount has
  // an array but a count of 0. The two statuses can therefore be told apart.
  kqIQPacket noData{};
  noData.iqCount = 4;
  kqIQPacket noCount{};
  noCount.iqData = f;
  // Pairs of cases fix the finer order. kqQuerySweepInfo with one null pointer on an idle unit
  // gives kqNullPtrErr, and with all pointers valid kqDeviceNotConfiguredErr, so pointers are
  // checked before the mode. kqQueryStreamInfo accepts nulls, so three of them still give the idle
  // status. In the span case, 2.2e9 with a span of 4.4e9 asks for 0 to 4.4e9 Hz and is refused as
  // out of range, not clamped.
  const ExportCase cases[] = {
      {"GetSweep_32f", [&](int n) { return kqGetSweep_32f(n, nullptr, nullptr); }, kqNullPtrErr},
      {"GetSweep_64f", [&](int n) { return kqGetSweep_64f(n, d, nullptr); }, kqNullPtrErr},
      {"GetSweep_32f idle", [&](int n) { return kqGetSweep_32f(n, f, f); }, kqDeviceNotConfiguredErr},
      {"GetPartialSweep_32f", [&](int n) { return kqGetPartialSweep_32f(n, f, f, i, nullptr); }, kqNullPtrErr},
      {"GetPartialSweep_64f", [&](int n) { return kqGetPartialSweep_64f(n, d, d, nullptr, i); }, kqNullPtrErr},
      {"GetRealTimeFrame", [&](int n) { return kqGetRealTimeFrame(n, f, nullptr); }, kqNullPtrErr},
      {"GetIQ_32f", [&](int n) { return kqGetIQ_32f(n, nullptr); }, kqNullPtrErr},
      {"GetIQ_64f", [&](int n) { return kqGetIQ_64f(n, nullptr); }, kqNullPtrErr},
      {"GetIQ no array", [&](int n) { return kqGetIQ(n, nullptr, 4, 0); }, kqNullPtrErr},
      {"GetIQ count 0", [&](int n) { return kqGetIQ(n, f, 0, 0); }, kqInvalidParameterErr},
      {"GetIQData no packet", [&](int n) { return kqGetIQData(n, nullptr); }, kqNullPtrErr},
      {"GetIQData no samples", [&](int n) { return kqGetIQData(n, &noData); }, kqNullPtrErr},
      {"GetIQData count 0", [&](int n) { return kqGetIQData(n, &noCount); }, kqInvalidParameterErr},
      {"GetAudio", [&](int n) { return kqGetAudio(n, nullptr); }, kqNullPtrErr},
      {"GetSerialNumber", [&](int n) { return kqGetSerialNumber(n, nullptr); }, kqNullPtrErr},
      {"GetFirmwareString", [&](int n) { return kqGetFirmwareString(n, nullptr); }, kqNullPtrErr},
      {"GetDeviceType", [&](int n) { return kqGetDeviceType(n, nullptr); }, kqNullPtrErr},
      {"QueryTemperature", [&](int n) { return kqQueryTemperature(n, nullptr); }, kqNullPtrErr},
      {"QueryDiagnostics", [&](int n) { return kqQueryDiagnostics(n, nullptr); }, kqNullPtrErr},
      {"QueryDiagnostics idle", [&](int n) { return kqQueryDiagnostics(n, f); }, kqNoError},
      {"IsTgAttached", [&](int n) { return kqIsTgAttached(n, nullptr); }, kqNullPtrErr},
      {"SelfTest", [&](int n) { return kqSelfTest(n, nullptr); }, kqNullPtrErr},
      {"GetTimebaseCorrection", [&](int n) { return kqGetTimebaseCorrection(n, nullptr); }, kqNullPtrErr},
      {"GetTgFreqAmpl", [&](int n) { return kqGetTgFreqAmpl(n, nullptr, d); }, kqNullPtrErr},
      {"QuerySweepInfo null before mode", [&](int n) { return kqQuerySweepInfo(n, i, nullptr, d); }, kqNullPtrErr},
      {"QuerySweepInfo idle", [&](int n) { return kqQuerySweepInfo(n, i, d, d); }, kqDeviceNotConfiguredErr},
      {"QueryRealTimePoi", [&](int n) { return kqQueryRealTimePoi(n, nullptr); }, kqNullPtrErr},
      {"QueryStreamInfo", [&](int n) { return kqQueryStreamInfo(n, nullptr, nullptr, nullptr); },
       kqDeviceNotConfiguredErr},
      {"QueryRealTimeFrameInfo", [&](int n) { return kqQueryRealTimeFrameInfo(n, i, i); }, kqDeviceNotConfiguredErr},
      {"ConfigAcquisition detector", [&](int n) { return kqConfigAcquisition(n, 2, 0); }, kqInvalidDetectorErr},
      {"ConfigAcquisition scale", [&](int n) { return kqConfigAcquisition(n, 0, -1); }, kqInvalidScaleErr},
      {"ConfigCenterSpan range", [&](int n) { return kqConfigCenterSpan(n, 2.2e9, 4.4e9); }, kqFrequencyRangeErr},
      {"ConfigCenterSpan NaN", [&](int n) { return kqConfigCenterSpan(n, kNaN, 1e6); }, kqInvalidParameterErr},
      {"ConfigLevel clamped", [&](int n) { return kqConfigLevel(n, 25.0); }, kqParameterClamped},
      {"ConfigLevel infinite", [&](int n) { return kqConfigLevel(n, kInf); }, kqInvalidParameterErr},
      {"ConfigGainAtten", [&](int n) { return kqConfigGainAtten(n, 7, -3, true); }, kqParameterClamped},
      {"ConfigSweepCoupling", [&](int n) { return kqConfigSweepCoupling(n, 1e3, 2e3, false); }, kqBandwidthErr},
      {"ConfigSweepCoupling NaN", [&](int n) { return kqConfigSweepCoupling(n, 1e3, kNaN, false); },
       kqInvalidParameterErr},
      {"ConfigRBWShape", [&](int n) { return kqConfigRBWShape(n, 3); }, kqInvalidParameterErr},
      {"ConfigProcUnits", [&](int n) { return kqConfigProcUnits(n, 4); }, kqInvalidParameterErr},
      {"ConfigIQ decimation", [&](int n) { return kqConfigIQ(n, 3, 1e5); }, kqInvalidParameterErr},
      {"ConfigIQ NaN", [&](int n) { return kqConfigIQ(n, 2, kNaN); }, kqInvalidParameterErr},
      {"ConfigAudio type", [&](int n) { return kqConfigAudio(n, -1, 1e9, 1e6, 1e4, 100, 75); },
       kqInvalidParameterErr},
      {"ConfigAudio NaN", [&](int n) { return kqConfigAudio(n, 0, 1e9, kNaN, 1e4, 100, 75); },
       kqInvalidParameterErr},
      {"ConfigRealTime", [&](int n) { return kqConfigRealTime(n, 5, 100); }, kqParameterClamped},
      {"ConfigRealTime NaN", [&](int n) { return kqConfigRealTime(n, kNaN, 10); }, kqInvalidParameterErr},
      {"ConfigRealTimeOverlap", [&](int n) { return kqConfigRealTimeOverlap(n, 20); }, kqParameterClamped},
      {"ConfigTgSweep", [&](int n) { return kqConfigTgSweep(n, 5, false, false); }, kqNoError},
      {"Initiate unknown mode", [&](int n) { return kqInitiate(n, 5, 0); }, kqInvalidParameterErr},
      {"Abort", [&](int n) { return kqAbort(n); }, kqNoError},
      {"SetTimebase", [&](int n) { return kqSetTimebase(n, 3); }, kqInvalidParameterErr},
      {"SetTimebaseCorrection NaN", [&](int n) { return kqSetTimebaseCorrection(n, kNaN); },
       kqInvalidParameterErr},
      {"ConfigIFOutput NaN", [&](int n) { return kqConfigIFOutput(n, kNaN, 36e6, 0, 0); }, kqInvalidParameterErr},
      {"ConfigIFOutput on a KQ10", [&](int n) { return kqConfigIFOutput(n, 1e9, 36e6, 0, 0); },
       kqInvalidDeviceErr},
      {"StoreTgThru flag 0", [&](int n) { return kqStoreTgThru(n, 0); }, kqInvalidParameterErr},
      {"StoreTgThru flag 3", [&](int n) { return kqStoreTgThru(n, 3); }, kqInvalidParameterErr},
      {"StoreTgThru idle", [&](int n) { return kqStoreTgThru(n, 1); }, kqDeviceNotConfiguredErr},
      {"AttachTg without accessory", [&](int n) { return kqAttachTg(n); }, kqTgNotConnectedErr},
      {"SetTg NaN", [&](int n) { return kqSetTg(n, kNaN, -10); }, kqInvalidParameterErr},
      {"SetTg not connected", [&](int n) { return kqSetTg(n, 1e9, -10); }, kqTgNotConnectedErr},
      {"SetTgReference not connected", [&](int n) { return kqSetTgReference(n, 1); }, kqTgNotConnectedErr},
  };
  // Has to run before a unit is opened. Device numbers go from 0 to 7, so -1 and 8 lie just
  // outside at either end, while 0 is a valid number whose slot is still empty.
  for (const ExportCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(-1), kqInvalidDeviceErr);
    EXPECT_EQ(c.call(8), kqInvalidDeviceErr);
    EXPECT_EQ(c.call(0), kqDeviceNotOpenErr);
  }
  // The whole table now runs on one device, so settings made by one case carry over to the next.
  // No case may start a mode: the idle statuses expected further down would change. The only
  // kqInitiate here asks for mode 5 and is refused.
  ASSERT_EQ(OpenKQ10(), 0);
  for (const ExportCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(0), c.whenOpen);
  }
}

TEST_F(KqExports, ConfigurationEditsOnlyItsOwnRecord) {
  // Three units fill slots 0, 1 and 2 in order. Slot 2 is the one edited, so a write that landed
  // in the first slot or in a shared record would show.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(OpenKQ10(kExportsSerial + i), i);
  // These values are in range and return kqNoError, unlike 5 and 100 in the table above, which are
  // clamped; the record should then hold exactly 50.
  EXPECT_EQ(kqConfigRealTime(2, 50, 10), kqNoError);
  EXPECT_EQ(kqConfigRealTimeOverlap(2, 0.5), kqNoError);
  EXPECT_EQ(kqConfigAudio(2, 4, 1e9, 1e6, 50e3, 5e3, 200), kqNoError);
  const kq::Settings defaults;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const kq::Settings& s = kq::SettingsAt(i);
    // Slot 2 must show 50.0 and 0.5, the other two whatever a fresh kq::Settings holds, so the
    // test doesn't depend on the defaults' actual values.
    EXPECT_EQ(s.rtFrameScale, i == 2 ? 50.0 : defaults.rtFrameScale);
    EXPECT_EQ(s.rtOverlap, i == 2 ? 0.5 : defaults.rtOverlap);
  }
  // The audio values are kept as given, unclamped.
  EXPECT_EQ(kq::SettingsAt(2).audio.ifBandwidth, 1e6);
  EXPECT_EQ(kq::SettingsAt(2).audio.audioParam, 200.0);
}

TEST_F(KqExports, NoExceptionCrossesTheInterface) {
  const int device = OpenKQ10();
  ASSERT_EQ(device, 0);
  // One pass throws a standard exception and the other the library's own type; both must come out
  // as kqUnknownErr. The second pass also shows that a failed start leaves the device fit for
  // another kqInitiate.
  for (bool memory : {true, false}) {
    SCOPED_TRACE(memory ? "allocation failure" : "library exception");
    // The return type is spelled out because the body only throws: it would otherwise be deduced
    // as void, which doesn't convert to the pointer a maker returns.
    kq::SetEngineMakerForTesting([memory](auto...) -> std::unique_ptr<kq::EngineInterface> {
      if (memory) throw std::bad_alloc();
      throw kq::vt_exception("Smart Pointer Malloc Error");
    });
    EXPECT_EQ(kqInitiate(device, 0, 0), kqUnknownErr);
    float trace[4] = {};
    // The failed start must leave the device idle, so the fetch is refused for want of a mode; the
    // pointers are valid and can't be the cause.
    EXPECT_EQ(kqGetSweep_32f(device, trace, trace), kqDeviceNotConfiguredErr);
  }
}

// Runs modes 2, 0 and 4 in turn on one device with no kqAbort between them, so each kqInitiate
// also has to replace the mode before it. A query meant for another mode gets
// kqDeviceNotConfiguredErr.
TEST_F(KqExports, QueriesFollowTheRunningMode) {
  const int device = OpenKQ10();
  BuiltEngine built;
  UseFakeEngines(&built);
  ASSERT_EQ(kqConfigIQ(device, 128, 1e6), kqNoError);
  ASSERT_EQ(kqInitiate(device, 2, 0), kqNoError);
  int length = 0;
  double start = 0.0;
  double bin = 0.0;
  EXPECT_EQ(kqQuerySweepInfo(device, &length, &start, &bin), kqDeviceNotConfiguredErr);
  int perPacket = 0;
  double bandwidth = 0.0;
  double rate = 0.0;
  // All three outputs are optional here, whereas kqQuerySweepInfo refuses a null pointer.
  EXPECT_EQ(kqQueryStreamInfo(device, nullptr, nullptr, nullptr), kqNoError);
  EXPECT_EQ(kqQueryStreamInfo(device, &perPacket, &bandwidth, &rate), kqNoError);
  EXPECT_EQ(perPacket, 128);
  EXPECT_EQ(bandwidth, 3000.0);
  // The rate follows from the decimation of 128 set above: the sample rate divided by 128. The
  // bandwidth reported is 3000 Hz, not the 1e6 asked for.
  EXPECT_DOUBLE_EQ(rate, kq::kSampleRateHz / 128);

  ASSERT_EQ(kqConfigCenterSpan(device, 1e9, 100e3), kqNoError);
  ASSERT_EQ(kqInitiate(device, 0, 0), kqNoError);
  EXPECT_EQ(kqQuerySweepInfo(device, &length, &start, &bin), kqNoError);
  EXPECT_EQ(length, FakeEngine::kSweepLength);
  // The stream query that succeeded in mode 2 now fails, so nothing of the IQ mode outlives the
  // switch to a sweep.
  EXPECT_EQ(kqQueryStreamInfo(device, &perPacket, nullptr, nullptr), kqDeviceNotConfiguredErr);
  // The sweep arrives through the exports in the scale configured.
  std::vector<float> min(FakeEngine::kSweepLength), max(FakeEngine::kSweepLength);
  EXPECT_EQ(kqGetSweep_32f(device, min.data(), max.data()), kqNoError);
  EXPECT_FLOAT_EQ(max.back(), -30.0f);
  // Thru requests reach the tracking-generator sweep only.
  EXPECT_EQ(kqStoreTgThru(device, 1), kqDeviceNotConfiguredErr);
  ASSERT_EQ(kqInitiate(device, 4, 0), kqNoError);
  // The same call was refused in mode 0 just before; only the change to mode 4 makes it succeed.
  EXPECT_EQ(kqStoreTgThru(device, 1), kqNoError);
  double freq = 0.0;
  double ampl = 0.0;
  // Still refused with mode 4 running and both pointers valid; this test calls neither kqAttachTg
  // nor kqSetTg.
  EXPECT_EQ(kqGetTgFreqAmpl(device, &freq, &ampl), kqDeviceNotConfiguredErr);
}

// Uses a '1' family unit instead of the KQ10. The results pointer is valid and the device open, so
// kqInvalidDeviceErr can only refer to the model.
TEST_F(KqExports, SelfTestOnlyOnModelsWithTheTestSignal) {
  AttachUnit('1', '1', kExportsSerial);
  const int device = OpenSerial(kExportsSerial);
  BuiltEngine built;
  UseFakeEngines(&built);
  // A mode has to be running before kqSelfTest; otherwise the idle status at the end would prove
  // nothing about the abort.
  ASSERT_GE(kqInitiate(device, 0, 0), kqNoError);
  kqSelfTestResults results{};
  EXPECT_EQ(kqSelfTest(device, &results), kqInvalidDeviceErr);
  // The running mode was aborted first.
  float trace[FakeEngine::kSweepLength] = {};
  EXPECT_EQ(kqGetSweep_32f(device, trace, trace), kqDeviceNotConfiguredErr);
}

}  // namespace
}  // namespace kq_test
