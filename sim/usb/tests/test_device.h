#pragma once

// A small device for the bus's own tests: vendor requests to read a pattern,
// write bytes and restart as another identity; OUT transfers recorded; an
// optional on-demand IN reply. Plus a fixture that opens it.

#include <gtest/gtest.h>
#include <libusb-1.0/libusb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "sim/usb/bus.h"

namespace sim::usb::testing {

inline constexpr std::uint16_t kVendorId = 0x1D50;
inline constexpr std::uint8_t kRequestRead = 0x01;     // IN: bytes 1, 2, 3, ...
inline constexpr std::uint8_t kRequestWrite = 0x02;    // OUT: stored
inline constexpr std::uint8_t kRequestRestart = 0xE0;  // re-enumerates as the restart identity
inline constexpr std::uint8_t kVendorIn = 0xC0;   // vendor request, device to host
inline constexpr std::uint8_t kVendorOut = 0x40;  // vendor request, host to device
inline constexpr std::uint8_t kOut = 0x01;
inline constexpr std::uint8_t kIn = 0x81;
inline constexpr std::uint8_t kIn2 = 0x82;

// Bytes 0, 1, 2, ... wrapping at 256: data whose every position is checkable.
inline std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t first = 0) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
  return bytes;
}

inline DeviceDescription RunDescription() {
  DeviceDescription d;
  d.vendorId = kVendorId;
  d.productId = 6;
  d.bcdDevice = 0x0102;
  d.manufacturer = "Test Maker";
  d.product = "Test Run";
  d.serial = "12345678";
  d.bulkEndpoints = {kOut, kIn, kIn2};
  return d;
}

class TestDevice : public DeviceModel {
 public:
  int Control(const ControlSetup& setup, std::span<std::uint8_t> data) override {
    if (setup.requestType == kVendorIn && setup.request == kRequestRead) {
      for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i + 1);
      return static_cast<int>(data.size());
    }
    if (setup.requestType == kVendorOut && setup.request == kRequestWrite) {
      std::lock_guard lock(mutex_);
      written_.assign(data.begin(), data.end());
      return static_cast<int>(data.size());
    }
    if (setup.requestType == kVendorOut && setup.request == kRequestRestart) {
      DeviceDescription restartAs;
      {
        std::lock_guard lock(mutex_);
        restartAs = restartAs_;
      }
      Bus::Reenumerate(*this, restartAs);
      return 0;
    }
    return LIBUSB_ERROR_PIPE;
  }

  void BulkOut(std::uint8_t endpoint, std::span<const std::uint8_t> bytes) override {
    std::lock_guard lock(mutex_);
    outPackets_.push_back({endpoint, {bytes.begin(), bytes.end()}});
  }

  std::chrono::nanoseconds BulkOutPacing(std::uint8_t, int) override {
    std::lock_guard lock(mutex_);
    return outPacing_;
  }

  void BulkInPending(std::uint8_t endpoint, int) override {
    std::vector<std::uint8_t> reply;
    {
      std::lock_guard lock(mutex_);
      ++pendingCalls_;
      reply = onDemandReply_;
    }
    pendingChanged_.notify_all();
    if (!reply.empty()) Bus::QueueIn(*this, endpoint, reply);
  }

  struct OutPacket {
    std::uint8_t endpoint;
    std::vector<std::uint8_t> bytes;
    bool operator==(const OutPacket&) const = default;
  };

  std::vector<OutPacket> OutPackets() const {
    std::lock_guard lock(mutex_);
    return outPackets_;
  }
  std::vector<std::uint8_t> Written() const {
    std::lock_guard lock(mutex_);
    return written_;
  }
  void SetOnDemandReply(std::vector<std::uint8_t> reply) {
    std::lock_guard lock(mutex_);
    onDemandReply_ = std::move(reply);
  }
  // Each OUT transfer then takes this long to drain.
  void SetOutPacing(std::chrono::nanoseconds pacing) {
    std::lock_guard lock(mutex_);
    outPacing_ = pacing;
  }
  void SetRestartIdentity(DeviceDescription description) {
    std::lock_guard lock(mutex_);
    restartAs_ = std::move(description);
  }
  // Waits (at most 10 s, so a broken bus fails instead of hanging) until `n`
  // IN transfers have found too little data: the host is then waiting.
  bool WaitForPendingCalls(int n) {
    std::unique_lock lock(mutex_);
    return pendingChanged_.wait_for(lock, std::chrono::seconds(10),
                                    [&] { return pendingCalls_ >= n; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable pendingChanged_;
  std::vector<OutPacket> outPackets_;
  std::vector<std::uint8_t> written_;
  std::vector<std::uint8_t> onDemandReply_;
  DeviceDescription restartAs_;
  int pendingCalls_ = 0;
  std::chrono::nanoseconds outPacing_{0};
};

// Opens the first listed device; null when it does not open.
inline libusb_device_handle* OpenFirstDevice() {
  libusb_device** list = nullptr;
  if (libusb_get_device_list(nullptr, &list) < 1) {
    libusb_free_device_list(list, 1);
    return nullptr;
  }
  libusb_device_handle* handle = nullptr;
  if (libusb_open(list[0], &handle) != 0) handle = nullptr;
  libusb_free_device_list(list, 1);
  return handle;
}

// What a transfer callback saw. The flag is written atomically because the
// callback may run on another thread than the one that polls it.
struct Completion {
  int completed = 0;
  int calls = 0;
  libusb_transfer_status status = LIBUSB_TRANSFER_ERROR;
  int actual = 0;
  std::thread::id thread;

  bool Done() { return std::atomic_ref<int>(completed).load() != 0; }

  void Note(const libusb_transfer& transfer) {
    ++calls;
    status = transfer.status;
    actual = transfer.actual_length;
    thread = std::this_thread::get_id();
    std::atomic_ref<int>(completed).store(1);
  }

  // A transfer callback whose user data is a Completion.
  static void LIBUSB_CALL Record(libusb_transfer* transfer) {
    static_cast<Completion*>(transfer->user_data)->Note(*transfer);
  }
};

// Handles events until `c` completed, in rounds of at most 100 ms; gives up
// after 10 s so that a broken bus fails the test instead of hanging it.
inline void HandleEventsUntil(Completion& c) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!c.Done() && std::chrono::steady_clock::now() < giveUp) {
    timeval tv{0, 100000};
    ASSERT_EQ(libusb_handle_events_timeout_completed(nullptr, &tv, &c.completed), 0);
  }
}

// Handles whatever is due without waiting.
inline void PollEvents() {
  timeval zero{0, 0};
  ASSERT_EQ(libusb_handle_events_timeout(nullptr, &zero), 0);
}

// A TestDevice plugged and opened with its interface claimed, on the default
// context.
class OpenDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(libusb_init(nullptr), 0);
    Bus::Plug(device_, RunDescription());
    handle_ = OpenFirstDevice();
    ASSERT_NE(handle_, nullptr);
    ASSERT_EQ(libusb_claim_interface(handle_, 0), 0);
  }
  void TearDown() override {
    libusb_close(handle_);
    Bus::UnplugAll();
    libusb_exit(nullptr);
  }

  // A bulk transfer allocated for one test and freed with it.
  libusb_transfer* NewBulkTransfer(std::uint8_t endpoint, std::vector<std::uint8_t>& buffer,
                                   Completion& completion, unsigned timeoutMs) {
    libusb_transfer* transfer = libusb_alloc_transfer(0);
    transfers_.emplace_back(transfer);
    libusb_fill_bulk_transfer(transfer, handle_, endpoint, buffer.data(),
                              static_cast<int>(buffer.size()), Completion::Record, &completion,
                              timeoutMs);
    return transfer;
  }

  struct FreeTransfer {
    void operator()(libusb_transfer* t) const { libusb_free_transfer(t); }
  };

  std::shared_ptr<TestDevice> device_ = std::make_shared<TestDevice>();
  libusb_device_handle* handle_ = nullptr;
  std::vector<std::unique_ptr<libusb_transfer, FreeTransfer>> transfers_;
};

}  // namespace sim::usb::testing
