// Opens and closes racing on the device table.

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <memory>
#include <thread>
#include <vector>

#include "zr/core/api/device_table.h"
#include "zr/core/api/device_table_test_hooks.h"
#include "zr/core/zr_api.h"
#include "zr/core/device/zr_device.h"

namespace zr_test {

using namespace zr;

namespace {

TEST(DeviceTable, ConcurrentOpensNeverShareASlot) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 4;
  std::atomic<int> failures{0};
  // A device takes far longer to build than to install: the threads build
  // theirs, then install together, so that every round's opens collide.
  std::barrier built(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        auto device = std::make_unique<Device>(nullptr);
        const Device* mine = device.get();
        built.arrive_and_wait();
        const int handle = InstallDeviceForTesting(std::move(device));
        // Eight threads never fill sixteen slots; the slot must hold our device
        // until we close it.
        if (handle < 0 || DeviceAt(handle) != mine) ++failures;
        zrSetSweepCenterSpan(handle, 1e9, 1e6);
        if (zrCloseDevice(handle) != zrNoError) ++failures;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  for (int handle = 0; handle < kMaxDevices; ++handle) EXPECT_EQ(DeviceAt(handle), nullptr);
}

TEST(DeviceTable, CloseRacesOpenForTheLowestSlot) {
  // Slot 0 is freed by one thread while another installs: either order leaves
  // exactly one device behind.
  ASSERT_EQ(InstallDeviceForTesting(std::make_unique<Device>(nullptr)), 0);
  int installed = -1;
  std::thread closer([] { zrCloseDevice(0); });
  std::thread opener([&] { installed = InstallDeviceForTesting(std::make_unique<Device>(nullptr)); });
  closer.join();
  opener.join();
  ASSERT_TRUE(installed == 0 || installed == 1) << installed;
  int open = 0;
  for (int handle = 0; handle < kMaxDevices; ++handle) open += DeviceAt(handle) != nullptr;
  EXPECT_EQ(open, 1);
  EXPECT_EQ(zrCloseDevice(installed), zrNoError);
}

}  // namespace

}  // namespace zr_test
