// Threads meeting in the USB layer: transfers driven by several threads at
// once, whose callbacks run on whichever thread handles libusb's events, and
// concurrent opens of one unit, of which exactly one may win.

#include <gtest/gtest.h>
#include <libusb-1.0/libusb.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "sim/usb/bus.h"
#include "zr/core/shared/manage_devices.h"
#include "zr/core/shared/usb_bulk_transfer.h"
#include "zr/core/shared/usb_device.h"
#include "zr/tests/usb/scripted_unit.h"

namespace {

using namespace zrusb_test;

TEST(UsbThreadsTest, ConcurrentOpensOfOneUnitHaveOneWinner) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 50;
  // A race may not show in a single run, so the contest is repeated, each round starting from a
  // released serial number.
  for (int round = 0; round < kRounds; ++round) {
    std::atomic<int> winners{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        // No unit is plugged in here, so the contest is over the serial number alone.
        if (ManageDevices::Open(12345678)) ++winners;
      });
    }
    // Joined before the ASSERTs, since a failed one returns at once and destroying a joinable
    // thread ends the process.
    for (std::thread& thread : threads) thread.join();
    ASSERT_EQ(winners.load(), 1) << "round " << round;
    ASSERT_TRUE(ManageDevices::IsOpen(12345678));
    ManageDevices::Close(12345678);
    ManageDevices::Close(12345678);  // closing twice changes nothing
    ASSERT_FALSE(ManageDevices::IsOpen(12345678));
  }
}

TEST(UsbThreadsTest, EachWaiterSeesItsTransferCompleteWhoeverHandledTheEvents) {
  constexpr int kThreads = 6;
  constexpr int kBytes = 16384;
  std::shared_ptr<ScriptedUnit> unit = PlugScripted(Identity(4, "ZR80A", "10000001"));
  libusb_device_handle* handle = OpenFirstDevice();
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(ClaimUSBInterface(handle), 0);

  std::vector<std::unique_ptr<BulkTransfer>> transfers;
  for (int slot = 0; slot < kThreads; ++slot) {
    // Each thread has its own slot and transfer, but all of them share one handle and endpoint, so
    // their completions can arrive on one another's threads.
    transfers.push_back(std::make_unique<BulkTransfer>(slot, handle, USBEndpointIn, kBytes));
  }
  unit->SetStreaming(true);
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int slot = 0; slot < kThreads; ++slot) {
    // slot is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, slot] {
      BulkTransfer& transfer = *transfers[static_cast<size_t>(slot)];
      for (int repeat = 0; repeat < 20; ++repeat) {
        if (transfer.BeginDataXfer(kBytes, 10000) != 0) return;
        // A true result means the wait failed. Any early return skips the increment of good, so
        // the final count falls short.
        if (transfer.WaitForXfer()) return;
        if (transfer.FinishDataXfer() != kBytes) return;
      }
      ++good;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(good.load(), kThreads);

  // The transfers were built on the handle, so they are destroyed before it is closed.
  transfers.clear();
  CloseUSBDevice(handle);
  sim::usb::Bus::UnplugAll();
}

}  // namespace
