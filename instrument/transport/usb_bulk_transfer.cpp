#include "instrument/transport/usb_bulk_transfer.h"

#include <libusb-1.0/libusb.h>
#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "platform/assert/always_assert.h"

namespace instrument {

namespace {

constexpr const char* kBulkTransferSource = "usb_bulk_transfer";

constexpr uint8_t kOutEndpoint = 0x01;
constexpr uint8_t kInEndpoint = 0x81;

// Cache-line alignment, so that the data processed straight from the buffer
// suit every vector load.
constexpr std::align_val_t kBufferAlignment{64};

// libusb ends a transfer whose own time-out ran out from its event handling,
// and then still has to reap it from the kernel: this much beyond the
// time-out before the host gives up on it and cancels.
constexpr std::chrono::milliseconds kCompletionGrace{2000};
// A cancelled transfer is normally back within one event round; one that is
// not back after this is given up for good.
constexpr std::chrono::milliseconds kCancellationGrace{1000};

// The clock that libusb's own transfer time-outs run on. Not the library's
// replaceable test clock: a faked clock would never let these bounds expire
// while libusb waits in real time.
using SteadyClock = std::chrono::steady_clock;

timeval ToTimeval(SteadyClock::duration d) {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(us / 1000000);
  tv.tv_usec = static_cast<suseconds_t>(us % 1000000);
  return tv;
}

void FreeAlignedBuffer(uint8_t* bytes) { ::operator delete[](bytes, kBufferAlignment); }

// Values of a transfer's completion word. Whichever of the callback and a
// destructor that gave the transfer up comes second frees it: the exchange on
// the word decides.
constexpr int kInFlight = 0;
constexpr int kCalledBack = 1;
constexpr int kLeftToLibusb = 2;

}  // namespace

extern "C" void BulkTransferCallback(libusb_transfer* transfer) {
  int* completion = static_cast<int*>(transfer->user_data);
  // Release: the waiter that sees the word also sees the status and length
  // libusb wrote before calling back.
  if (std::atomic_ref<int>(*completion).exchange(kCalledBack, std::memory_order_acq_rel) != kLeftToLibusb) {
    return;
  }
  // Its BulkTransfer is gone: nothing else will ever free these.
  FreeAlignedBuffer(transfer->buffer);
  delete completion;
  libusb_free_transfer(transfer);
}

void BulkTransfer::AlignedDelete::operator()(uint8_t* bytes) const { FreeAlignedBuffer(bytes); }

BulkTransfer::BulkTransfer(int slot, libusb_device_handle* handle, USBEndpointType type,
                           int bufferSize)
    : BulkTransfer(slot, handle, type == USBEndpointOut ? kOutEndpoint : kInEndpoint, bufferSize) {}

BulkTransfer::BulkTransfer(int slot, libusb_device_handle* handle, uint8_t endpointAddress,
                           int bufferSize)
    : slot_(slot),
      handle_(handle),
      endpoint_(endpointAddress),
      bufferSize_(bufferSize),
      transfer_(libusb_alloc_transfer(0)),
      completion_(std::make_unique<int>(kInFlight)) {
  ALWAYS_ASSERT(kBulkTransferSource, bufferSize >= 0);
  ALWAYS_ASSERT(kBulkTransferSource, transfer_ != nullptr);
  if (bufferSize > 0) {
    buffer_.reset(
        static_cast<uint8_t*>(::operator new[](static_cast<size_t>(bufferSize), kBufferAlignment)));
  }
  transfer_->type = LIBUSB_TRANSFER_TYPE_BULK;
}

BulkTransfer::~BulkTransfer() {
  if (state_ == State::kInFlight) {
    libusb_cancel_transfer(transfer_);
    if (!HandleEventsUntilCallback(SteadyClock::now() + kCancellationGrace)) {
      state_ = State::kStranded;
    }
  }
  if (state_ == State::kStranded &&
      std::atomic_ref<int>(*completion_).exchange(kLeftToLibusb, std::memory_order_acq_rel) != kCalledBack) {
    // libusb may still write into the transfer, its buffer and its completion
    // word, and then calls back: the callback frees all three.
    (void)buffer_.release();
    (void)completion_.release();
    return;
  }
  libusb_free_transfer(transfer_);
}

int BulkTransfer::BeginDataXfer(int len, int timeoutMs) { return Submit(nullptr, len, timeoutMs); }

int BulkTransfer::BeginDataXfer(const uint8_t* src, int len, int timeoutMs) {
  return Submit(src, len, timeoutMs);
}

int BulkTransfer::Submit(const uint8_t* src, int len, int timeoutMs) {
  // One transfer at a time: refilling one that libusb still owns would
  // corrupt it.
  ALWAYS_ASSERT(kBulkTransferSource, state_ != State::kInFlight);
  ALWAYS_ASSERT(kBulkTransferSource, buffer_ != nullptr && len >= 0 && len <= bufferSize_);
  ALWAYS_ASSERT(kBulkTransferSource, timeoutMs >= 0);
  requested_ = len;
  timeoutMs_ = timeoutMs;
  if (state_ == State::kStranded) {
    // Its buffer may still be libusb's: neither written nor submitted.
    submitFailed_ = true;
    return LIBUSB_ERROR_BUSY;
  }
  if (src != nullptr && src != buffer_.get()) std::memcpy(buffer_.get(), src, static_cast<size_t>(len));
  std::atomic_ref<int>(*completion_).store(kInFlight, std::memory_order_relaxed);
  libusb_fill_bulk_transfer(transfer_, handle_, endpoint_, buffer_.get(), len, BulkTransferCallback,
                            completion_.get(), static_cast<unsigned>(timeoutMs));
  const int result = libusb_submit_transfer(transfer_);
  submitFailed_ = result != LIBUSB_SUCCESS;
  state_ = submitFailed_ ? State::kIdle : State::kInFlight;
  return result;
}

bool BulkTransfer::CallbackRan() {
  return std::atomic_ref<int>(*completion_).load(std::memory_order_acquire) == kCalledBack;
}

bool BulkTransfer::HandleEventsUntilCallback(SteadyClock::time_point deadline) {
  while (!CallbackRan()) {
    const SteadyClock::time_point now = SteadyClock::now();
    if (now >= deadline) return false;
    timeval wait = ToTimeval(deadline - now);
    // An error return (an interrupted wait) just goes round again: the
    // deadline bounds the loop either way.
    libusb_handle_events_timeout_completed(nullptr, &wait, completion_.get());
  }
  return true;
}

void BulkTransfer::AwaitCallback() {
  const SteadyClock::time_point libusbEnds =
      SteadyClock::now() + std::chrono::milliseconds(timeoutMs_);
  if (!HandleEventsUntilCallback(libusbEnds + kCompletionGrace)) {
    libusb_cancel_transfer(transfer_);
    if (!HandleEventsUntilCallback(SteadyClock::now() + kCancellationGrace)) {
      state_ = State::kStranded;
      return;
    }
  }
  state_ = State::kCompleted;
}

bool BulkTransfer::WaitForXfer() {
  endStatus_ = LIBUSB_TRANSFER_ERROR;
  if (submitFailed_) {
    submitFailed_ = false;
    return true;
  }
  if (state_ == State::kInFlight) AwaitCallback();
  if (state_ != State::kCompleted) return true;
  endStatus_ = transfer_->status;
  return transfer_->status != LIBUSB_TRANSFER_COMPLETED;
}

bool BulkTransfer::Cancel() {
  if (state_ != State::kInFlight) return false;
  libusb_cancel_transfer(transfer_);
  return true;
}

int BulkTransfer::FinishDataXfer() {
  if (state_ != State::kCompleted) return 0;
  state_ = State::kIdle;
  return transfer_->actual_length;
}

}  // namespace instrument
