// A fetch ended from another thread by an abort or close
// (abort_fetch_fixture.h), in the ARM build: a whole and a partial sweep.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "kq/arm/tests/device/arm_unit_fixture.h"
#include "kq/tests/api/abort_fetch_fixture.h"

namespace kqarm_test {
namespace {

using kq_test::AbortCase;

// Runs each pairing of an interrupting call (abort or close) with a waiting fetch (whole or
// partial sweep) on a simulated unit.
class ArmAbortFetch : public ArmUnitFixture, public ::testing::WithParamInterface<AbortCase> {};

TEST_P(ArmAbortFetch, TheWaitingFetchReturnsAbortedAndNothingIsFreedUnderIt) {
  const AbortCase& c = GetParam();
  constexpr int kSerial = 21000078;
  AttachUnit(kKQ10, kSerial);
  int device = -1;
  ASSERT_EQ(kqOpenDeviceBySerialNumber(&device, kSerial), kqNoError);
  std::atomic<bool> inside{false};
  // Set before kqInitiate, which builds the engine through this maker. The maker ignores the
  // engine kind and captures locals by reference, so it must not run after this test body returns.
  kqarm::SetEngineMakerForTesting([&](kqarm::EngineKind, const kqarm::EngineHost& host) {
    return std::unique_ptr<kqarm::EngineInterface>(
        std::make_unique<kq_test::WaitsForTheAbort<kqarm::EngineInterface>>(host, device, &inside));
  });
  // A 200 kHz span is under ChooseSweepEngine's 201 kHz limit, which selects the slow kind; the
  // waiting engine stands in for either kind.
  ASSERT_EQ(kqConfigCenterSpan(device, 100.0e6, 200.0e3), kqNoError);
  ASSERT_GE(kqInitiate(device, 0, 0), kqNoError);
  kq_test::ExpectTheFetchAborted(device, c, inside);
}

// The last status differs by interrupter: an abort leaves the unit open without a measurement,
// while a close gives up the device number itself.
INSTANTIATE_TEST_SUITE_P(
    Interrupts, ArmAbortFetch,
    ::testing::Values(AbortCase{"AbortSweep", kqAbort, 0, kq_test::FetchSweep, kqDeviceNotConfiguredErr},
                      AbortCase{"AbortPartialSweep", kqAbort, 0, kq_test::FetchPartialSweep,
                                kqDeviceNotConfiguredErr},
                      AbortCase{"CloseSweep", kqCloseDevice, 0, kq_test::FetchSweep, kqDeviceNotOpenErr},
                      AbortCase{"ClosePartialSweep", kqCloseDevice, 0, kq_test::FetchPartialSweep,
                                kqDeviceNotOpenErr}),
    [](const ::testing::TestParamInfo<AbortCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kqarm_test
