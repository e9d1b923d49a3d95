// The fetch gate through the export frame: a fetch that waits on one thread
// and an abort or close of its device on another. The abort's body and the
// close's teardown run only once the fetch has left; the fetch reports the
// abort whatever its device answered (a stream cut short answers 0 with
// part of its samples); a fetch that comes while the gate is shut is
// refused; one that overlaps nothing keeps its status.

#include <gtest/gtest.h>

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

}  // namespace

}  // namespace instrument_test
