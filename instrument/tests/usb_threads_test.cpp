// Threads meeting in the USB layer: transfers driven by several threads at
// once, whose callbacks run on whichever thread handles libusb's events, a
// transfer given up while another thread holds the event handling, and
// concurrent opens of one unit, of which exactly one may win.

#include <gtest/gtest.h>
#include <libusb-1.0/libusb.h>
#include <sys/time.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "sim/usb/bus.h"
#include "instrument/units/manage_devices.h"
#include "instrument/transport/usb_bulk_transfer.h"
#include "instrument/transport/usb_device.h"
#include "instrument/tests/support/scripted_unit.h"

namespace instrument_test {

namespace {


TEST(UsbThreadsTest, ConcurrentOpensOfOneUnitHaveOneWinner) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 50;
  for (int round = 0; round < kRounds; ++round) {
    std::atomic<int> winners{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        if (instrument::ManageDevices::Open(12345678)) ++winners;
      });
    }
    for (std::thread& thread : threads) thread.join();
    ASSERT_EQ(winners.load(), 1) << "round " << round;
    ASSERT_TRUE(instrument::ManageDevices::IsOpen(12345678));
    instrument::ManageDevices::Close(12345678);
    instrument::ManageDevices::Close(12345678);  // closing twice changes nothing
    ASSERT_FALSE(instrument::ManageDevices::IsOpen(12345678));
  }
}

TEST(UsbThreadsTest, EachWaiterSeesItsTransferCompleteWhoeverHandledTheEvents) {
  constexpr int kThreads = 6;
  constexpr int kBytes = 16384;
  std::shared_ptr<ScriptedUnit> unit = PlugScripted(Identity(4, "ZR80A", "10000001"));
  libusb_device_handle* handle = OpenFirstDevice();
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(instrument::ClaimUSBInterface(handle), 0);

  std::vector<std::unique_ptr<instrument::BulkTransfer>> transfers;
  for (int slot = 0; slot < kThreads; ++slot) {
    transfers.push_back(std::make_unique<instrument::BulkTransfer>(slot, handle, instrument::USBEndpointIn, kBytes));
  }
  unit->SetStreaming(true);
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int slot = 0; slot < kThreads; ++slot) {
    threads.emplace_back([&, slot] {
      instrument::BulkTransfer& transfer = *transfers[static_cast<size_t>(slot)];
      for (int repeat = 0; repeat < 20; ++repeat) {
        if (transfer.BeginDataXfer(kBytes, 10000) != 0) return;
        if (transfer.WaitForXfer()) return;
        if (transfer.FinishDataXfer() != kBytes) return;
      }
      ++good;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(good.load(), kThreads);

  transfers.clear();
  instrument::CloseUSBDevice(handle);
  sim::usb::Bus::UnplugAll();
}

// A thread stuck in another transfer's callback holds libusb's event handling,
// so a transfer destroyed meanwhile cannot get its cancellation back within
// its grace and is left to libusb. When the events run again its late callback
// must touch nothing of the destroyed object, and the transfer and its buffer
// go with that callback (AddressSanitizer reports a write after free or a
// leak otherwise).
TEST(UsbThreadsTest, ATransferLeftToLibusbIsFreedByItsLateCallback) {
  std::shared_ptr<ScriptedUnit> unit = PlugScripted(Identity(4, "ZR80A", "10000001"));
  libusb_device_handle* handle = OpenFirstDevice();
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(instrument::ClaimUSBInterface(handle), 0);

  struct Holder {
    std::promise<void> entered;
    std::promise<void> release;
  } holder;
  const auto holdTheEvents = [](libusb_transfer* transfer) {
    auto& h = *static_cast<Holder*>(transfer->user_data);
    h.entered.set_value();
    h.release.get_future().wait();
  };
  std::vector<std::uint8_t> holderBytes(512);
  libusb_transfer* holderTransfer = libusb_alloc_transfer(0);
  libusb_fill_bulk_transfer(holderTransfer, handle, kIn, holderBytes.data(), 512, holdTheEvents, &holder,
                            1000);
  sim::usb::Bus::QueueIn(*unit, kIn, Pattern(512));
  ASSERT_EQ(libusb_submit_transfer(holderTransfer), 0);
  std::thread events([] {
    timeval wait{5, 0};
    libusb_handle_events_timeout_completed(nullptr, &wait, nullptr);
  });
  holder.entered.get_future().wait();

  auto abandoned = std::make_unique<instrument::BulkTransfer>(0, handle, instrument::USBEndpointIn, 512);
  ASSERT_EQ(abandoned->BeginDataXfer(512, 0), 0);
  abandoned.reset();  // returns after the cancellation grace, the transfer still libusb's

  holder.release.set_value();
  events.join();
  timeval wait{0, 200000};
  libusb_handle_events_timeout_completed(nullptr, &wait, nullptr);  // the late callback

  libusb_free_transfer(holderTransfer);
  instrument::CloseUSBDevice(handle);
  sim::usb::Bus::UnplugAll();
}

}  // namespace

}  // namespace instrument_test
