// The export frame's bodies: a library's status passes through, a plain int
// only where the library's device calls answer in one, and nothing else
// compiles; a thrown failure and an unknown handle become the policy's
// statuses.

#include <gtest/gtest.h>

#include <new>
#include <type_traits>

#include "instrument/units/export_frame.h"

namespace instrument_test {

namespace {

enum TestStatus { kBadHandle = -3, kOutOfMemory = -2, kFailed = -1, kOk = 0, kWarning = 1 };

struct TestDevice {
  TestStatus Run() const { return kWarning; }
  int RunAsInt() const { return kWarning; }
};

TestDevice g_device;

// Status-only: the shape of zr, yq and wz.
struct StatusPolicy {
  using Status = TestStatus;
  static constexpr TestStatus kAllocationFailed = kOutOfMemory;
  static constexpr TestStatus kNoDevice = kBadHandle;
  static TestDevice* Find(int handle) { return handle == 0 ? &g_device : nullptr; }
};

// Device calls that answer in int: the shape of qra.
struct IntResultPolicy : StatusPolicy {
  using DeviceResult = int;
};

constexpr auto kStatusOnly = [] { return kOk; };
constexpr auto kCount = [] { return 7; };
constexpr auto kDeviceStatus = [](TestDevice& d) { return d.Run(); };
constexpr auto kDeviceInt = [](TestDevice& d) { return d.RunAsInt(); };
constexpr auto kDeviceSize = [](TestDevice&) { return sizeof(TestDevice); };

using GuardedStatus = instrument::GuardedExport<StatusPolicy>;
using GuardedInt = instrument::GuardedExport<IntResultPolicy>;
using DeviceStatus = instrument::DeviceExport<StatusPolicy>;
using DeviceInt = instrument::DeviceExport<IntResultPolicy>;

static_assert(std::is_invocable_v<const GuardedStatus&, decltype(kStatusOnly)>);
static_assert(!std::is_invocable_v<const GuardedStatus&, decltype(kCount)>,
              "an int body must not pass for a library whose calls answer its status");
static_assert(std::is_invocable_v<const GuardedInt&, decltype(kCount)>);
static_assert(std::is_invocable_v<const DeviceStatus&, int, decltype(kDeviceStatus)>);
static_assert(!std::is_invocable_v<const DeviceStatus&, int, decltype(kDeviceInt)>,
              "an int body must not pass for a library whose calls answer its status");
static_assert(std::is_invocable_v<const DeviceInt&, int, decltype(kDeviceInt)>);
static_assert(!std::is_invocable_v<const DeviceInt&, int, decltype(kDeviceSize)>,
              "only the policy's own plain type passes, no other integer");

TEST(ExportFrame, BodiesStatusesReachTheCallerAndFailuresBecomeThePolicysStatuses) {
  EXPECT_EQ(DeviceStatus{}(0, kDeviceStatus), kWarning);
  EXPECT_EQ(DeviceInt{}(0, kDeviceInt), kWarning);
  EXPECT_EQ(DeviceStatus{}(1, kDeviceStatus), kBadHandle);
  EXPECT_EQ(GuardedStatus{}([]() -> TestStatus { throw std::bad_alloc(); }), kOutOfMemory);
}

}  // namespace

}  // namespace instrument_test
