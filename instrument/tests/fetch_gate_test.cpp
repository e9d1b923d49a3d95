// The fetch gate through the export frame: a fetch that waits on one thread
// and an abort or close of its device on another. The abort's body and the
// close's teardown run only once the fetch has left; the fetch reports the
// abort whatever its device answered (a stream cut short answers 0 with
// part of its samples); a fetch that comes while the gate is shut is
// refused; one that overlaps nothing keeps its status. Where every call
// counts in, a close waits for each and turns calls away as if the number
// were free; an abort or close that gives up leaves the gate shut until the
// late fetch leaves.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "instrument/units/device_slots.h"
#include "instrument/units/export_frame.h"

namespace instrument_test {

namespace {

enum GateStatus { kAbortedFetch = -4, kBadHandle = -3, kOutOfMemory = -2, kFull = -1, kOk = 0, kWarning = 1 };

constexpr auto kHangLimit = std::chrono::seconds(60);

// A device whose fetch waits until InterruptFetches, then answers kOk.
class BlockingDevice {
 public:
  ~BlockingDevice() { destroyedWithFetchInside = Inside(); }

  GateStatus Fetch() {
    std::unique_lock lock(mutex_);
    inside_ = true;
    changed_.notify_all();
    const bool ended = changed_.wait_for(lock, kHangLimit, [&] { return interrupted_; });
    inside_ = false;
    return ended ? kOk : kFull;
  }
  void InterruptFetches() {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
    changed_.notify_all();
  }
  void CloseDevice() {}

  bool WaitUntilInside() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kHangLimit, [&] { return inside_; });
  }
  bool Inside() {
    std::lock_guard lock(mutex_);
    return inside_;
  }

  static inline bool destroyedWithFetchInside = false;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool inside_ = false;
  bool interrupted_ = false;
};

using GateTable = instrument::DeviceSlots<BlockingDevice, 2>;
GateTable g_table;

struct GatePolicy {
  using Status = GateStatus;
  using Device = BlockingDevice;
  static constexpr GateStatus kNoError = kOk;
  static constexpr GateStatus kAllocationFailed = kOutOfMemory;
  static constexpr GateStatus kNoDevice = kBadHandle;
  static constexpr GateStatus kTableFull = kFull;
  static constexpr GateStatus kAborted = kAbortedFetch;
  static GateTable& Table() { return g_table; }
};

constexpr instrument::FetchExport<GatePolicy> kFetch{};
constexpr instrument::AbortExport<GatePolicy> kAbort{};

class FetchGateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::lock_guard lock(g_table.Mutex());
    g_table.Fill(kHandle, std::make_unique<BlockingDevice>());
  }
  void TearDown() override { instrument::CloseSlot<GatePolicy>(kHandle); }

  // Runs a fetch on another thread, `interrupt()` on this one once the fetch
  // waits in its device; the fetch's status.
  template <typename Interrupt>
  GateStatus FetchInterruptedBy(Interrupt interrupt) {
    BlockingDevice& device = *g_table.At(kHandle);
    GateStatus fetched = kOk;
    std::thread fetch([&] { fetched = kFetch(kHandle, [](BlockingDevice& d) { return d.Fetch(); }); });
    EXPECT_TRUE(device.WaitUntilInside());
    interrupt();
    fetch.join();
    return fetched;
  }

  static constexpr int kHandle = 1;
};

TEST_F(FetchGateTest, AbortEndsTheFetchAndRunsOnlyOnceItHasLeft) {
  bool fetchInsideDuringAbort = true;
  GateStatus refusedDuringAbort = kOk;
  const GateStatus fetched = FetchInterruptedBy([&] {
    EXPECT_EQ(kAbort(kHandle,
                     [&](BlockingDevice& d) {
                       fetchInsideDuringAbort = d.Inside();
                       refusedDuringAbort = kFetch(kHandle, [](BlockingDevice&) { return kOk; });
                       return kOk;
                     }),
              kOk);
  });
  EXPECT_EQ(fetched, kAbortedFetch);
  EXPECT_FALSE(fetchInsideDuringAbort);
  EXPECT_EQ(refusedDuringAbort, kAbortedFetch);
  // The gate is open again: a fetch that overlaps nothing keeps its status.
  EXPECT_EQ(kFetch(kHandle, [](BlockingDevice&) { return kWarning; }), kWarning);
}

TEST_F(FetchGateTest, CloseEndsTheFetchAndFreesTheDeviceOnlyOnceItHasLeft) {
  BlockingDevice::destroyedWithFetchInside = true;
  const GateStatus fetched = FetchInterruptedBy([] { EXPECT_EQ(instrument::CloseSlot<GatePolicy>(kHandle), kOk); });
  EXPECT_EQ(fetched, kAbortedFetch);
  EXPECT_FALSE(BlockingDevice::destroyedWithFetchInside);
  EXPECT_EQ(kFetch(kHandle, [](BlockingDevice&) { return kOk; }), kBadHandle);
  EXPECT_EQ(kAbort(kHandle, [](BlockingDevice&) { return kOk; }), kBadHandle);
}

// A device whose calls stay inside until Release, interrupted or not: a call
// the shutter must wait for, or give up on.
class HoldingDevice {
 public:
  ~HoldingDevice() { destroyedWithCallInside = inside_.load(); }

  GateStatus Hold(GateStatus answer) {
    std::unique_lock lock(mutex_);
    inside_ = true;
    changed_.notify_all();
    const bool released = changed_.wait_for(lock, kHangLimit, [&] { return released_; });
    inside_ = false;
    return released ? answer : kFull;
  }
  void InterruptFetches() {}
  void CloseDevice() {}
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  bool WaitUntilInside() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kHangLimit, [&] { return inside_.load(); });
  }

  static inline bool destroyedWithCallInside = false;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<bool> inside_ = false;
  bool released_ = false;
};

// A library whose close waits for every call, and whose abort and close
// give up after kBoundMs; its statuses as above.
template <int kBoundMs>
struct CountingPolicy : GatePolicy {
  using Device = HoldingDevice;
  using Slots = instrument::DeviceSlots<HoldingDevice, 1>;
  static constexpr bool kCloseWaitsForEveryCall = true;
  static constexpr std::chrono::milliseconds kDrainBound{kBoundMs};
  static constexpr GateStatus kCallsStillInside = kWarning;
  static Slots& Table() {
    static Slots table;
    return table;
  }
};

template <typename CountingPolicyT>
class CountedCallsTest : public ::testing::Test {
 protected:
  using Policy = CountingPolicyT;

  void SetUp() override {
    std::lock_guard lock(Policy::Table().Mutex());
    Policy::Table().Fill(0, std::make_unique<HoldingDevice>());
  }
  void TearDown() override {
    if (HoldingDevice* device = Policy::Table().At(0)) device->Release();
    instrument::CloseSlot<Policy>(0);
  }
  static HoldingDevice& Device() { return *Policy::Table().At(0); }
  static GateStatus Fetch(GateStatus answer) {
    return instrument::FetchExport<Policy>{}(0, [&](HoldingDevice& d) { return d.Hold(answer); });
  }
  static GateStatus Call(GateStatus answer) {
    return instrument::CountedDeviceExport<Policy>{}(0, [&](HoldingDevice& d) { return d.Hold(answer); });
  }
};

using PatientClose = CountedCallsTest<CountingPolicy<60000>>;
using HastyShutter = CountedCallsTest<CountingPolicy<20>>;

TEST_F(PatientClose, WaitsForAPlainCallAndTurnsCallsAwayAsIfTheNumberWereFree) {
  HoldingDevice::destroyedWithCallInside = true;
  GateStatus called = kFull;
  std::thread call([&] { called = Call(kOk); });
  ASSERT_TRUE(Device().WaitUntilInside());
  HoldingDevice& device = Device();
  GateStatus closed = kFull;
  std::thread close([&] { closed = instrument::CloseSlot<Policy>(0); });
  // The close has shut the gate once calls are turned away; the device is
  // still there, the call inside.
  GateStatus refused = kOk;
  for (auto until = std::chrono::steady_clock::now() + kHangLimit;
       refused == kOk && std::chrono::steady_clock::now() < until;) {
    refused = instrument::CountedDeviceExport<Policy>{}(0, [](HoldingDevice&) { return kOk; });
  }
  EXPECT_EQ(refused, kBadHandle);
  EXPECT_EQ(Fetch(kOk), kBadHandle);
  EXPECT_NE(Policy::Table().At(0), nullptr);
  device.Release();
  call.join();
  close.join();
  // A plain call keeps its own status; the device went only after it left.
  EXPECT_EQ(called, kOk);
  EXPECT_EQ(closed, kOk);
  EXPECT_FALSE(HoldingDevice::destroyedWithCallInside);
  EXPECT_EQ(Call(kOk), kBadHandle);
}

TEST_F(HastyShutter, GivesUpOnALateFetchWhichStillReportsTheAbortAndOpensTheGateAsItLeaves) {
  GateStatus fetched = kOk;
  std::thread fetch([&] { fetched = Fetch(kOk); });
  ASSERT_TRUE(Device().WaitUntilInside());
  bool bodyRan = false;
  EXPECT_EQ(instrument::AbortExport<Policy>{}(0,
                                                          [&](HoldingDevice&) {
                                                            bodyRan = true;
                                                            return kOk;
                                                          }),
            kWarning);
  // Left shut: fetches are still refused, as aborted, and a close takes the
  // gate over rather than waiting for the late fetch, giving up too with
  // the device left in place.
  EXPECT_EQ(Fetch(kOk), kAbortedFetch);
  EXPECT_EQ(instrument::CloseSlot<Policy>(0), kWarning);
  EXPECT_FALSE(bodyRan);
  ASSERT_NE(Policy::Table().At(0), nullptr);
  EXPECT_EQ(Call(kOk), kAbortedFetch);
  Device().Release();
  fetch.join();
  EXPECT_EQ(fetched, kAbortedFetch);
  // The late fetch opened the gate on its way out.
  EXPECT_EQ(Fetch(kOk), kOk);
  EXPECT_EQ(Call(kOk), kOk);
}

}  // namespace

}  // namespace instrument_test
