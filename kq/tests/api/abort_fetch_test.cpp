// A fetch ended from another thread by an abort or close
// (abort_fetch_fixture.h): a sweep and a real-time frame.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "kq/tests/api/abort_fetch_fixture.h"
#include "kq/tests/device/unit_fixture.h"

namespace kq_test {
namespace {

// Checks that a fetch waiting in an engine ends when kqAbort or kqCloseDevice is called on its
// device. Each case opens a simulated unit, installs an engine maker, starts the case's mode (0
// for a sweep, 1 for a real-time frame) and leaves the rest to ExpectTheFetchAborted. The status
// expected last differs by call: an aborted device is still open but not configured, a closed one
// is not open.
class KqAbortFetch : public UnitFixture, public ::testing::WithParamInterface<AbortCase> {};

TEST_P(KqAbortFetch, TheWaitingFetchReturnsAbortedAndNothingIsFreedUnderIt) {
  const AbortCase& c = GetParam();
  constexpr int kSerial = 21000077;
  AttachUnit('2', '1', kSerial);
  const int device = OpenSerial(kSerial);
  ASSERT_GE(device, 0);
  std::atomic<bool> inside{false};
  // Must come before kqInitiate, which has the engine made; the engine gets the address of the
  // same flag that ExpectTheFetchAborted takes.
  kq::SetEngineMakerForTesting([&](kq::EngineKind, const kq::EngineHost& host) {
    return std::unique_ptr<kq::EngineInterface>(
        std::make_unique<WaitsForTheAbort<kq::EngineInterface>>(host, device, &inside));
  });
  // A span the real-time mode takes too.
  ASSERT_EQ(kqConfigCenterSpan(device, 100.0e6, 200.0e3), kqNoError);
  // GE lets positive statuses, such as a clamp, pass.
  ASSERT_GE(kqInitiate(device, c.mode, 0), kqNoError);
  ExpectTheFetchAborted(device, c, inside);
}

kqStatus FetchFrame(int device, float* sweep, float* frame) { return kqGetRealTimeFrame(device, sweep, frame); }

INSTANTIATE_TEST_SUITE_P(
    Interrupts, KqAbortFetch,
    ::testing::Values(AbortCase{"AbortSweep", kqAbort, 0, FetchSweep, kqDeviceNotConfiguredErr},
                      AbortCase{"AbortRealTimeFrame", kqAbort, 1, FetchFrame, kqDeviceNotConfiguredErr},
                      AbortCase{"CloseSweep", kqCloseDevice, 0, FetchSweep, kqDeviceNotOpenErr},
                      AbortCase{"CloseRealTimeFrame", kqCloseDevice, 1, FetchFrame, kqDeviceNotOpenErr}),
    [](const ::testing::TestParamInfo<AbortCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kq_test
