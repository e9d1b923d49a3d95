/*
 * Fetches the two-byte status word with one reusable libusb control transfer and decodes it. Begin
 * submits the transfer, and Finish handles libusb events on the calling thread until the
 * completion mark is set, then checks and decodes the reply. Both share one buffer and one mark,
 * so a successful Begin must be followed by a successful wait in Finish before the next Begin.
 */
#include "qra/core/transport/status_read.h"

#include <libusb-1.0/libusb.h>
#include <sys/time.h>

#include <atomic>
#include <chrono>

#include "platform/assert/always_assert.h"
#include "instrument/transport/usb_bulk_transfer.h"

namespace qra {
namespace {

constexpr const char* kStatusReadSource = "status_read";
constexpr uint8_t kStatusVendorIn = 0xC0;  // vendor request, device to host
constexpr uint8_t kRequestStatus = 0xB1;
constexpr unsigned kStatusTimeoutMs = 2000;
// Beyond the transfer's own time-out before the host gives up and cancels.
constexpr int kGraceMs = 2000;

bool Marked(const int* completion) {
  // Acquire order keeps later reads of the transfer's status and reply from moving ahead of the
  // mark.
  return std::atomic_ref<const int>(*completion).load(std::memory_order_acquire) != 0;
}

}  // namespace

StatusWord StatusWord::Decode(uint16_t word) {
  const int magnitude = word & 0x0FFF;
  StatusWord decoded;
  // Sign and magnitude, not two's complement: 0x1190 gives magnitude 400 with bit 12 set, so -400
  // × 0.0625 = -25 °C.
  decoded.celsius = static_cast<float>((word & 0x1000) != 0 ? -magnitude : magnitude) * 0.0625f;
  decoded.waveformID = (word & 0x4000) != 0;
  decoded.flag = (word & 0x8000) != 0;
  return decoded;
}

StatusRead::StatusRead(libusb_device_handle* handle)
    : handle_(handle), transfer_(libusb_alloc_transfer(0)), completion_(std::make_unique<int>(0)) {
  ALWAYS_ASSERT(kStatusReadSource, transfer_ != nullptr);
}

StatusRead::~StatusRead() {
  if (live_) {
    libusb_cancel_transfer(transfer_);
    if (!AwaitCallback(kGraceMs)) {
      // libusb still holds it and may write into it: leaving it allocated is
      // the only safe end.
      (void)completion_.release();
      return;
    }
  }
  libusb_free_transfer(transfer_);
}

bool StatusRead::Begin() {
  ALWAYS_ASSERT(kStatusReadSource, !live_);
  libusb_fill_control_setup(buffer_, kStatusVendorIn, kRequestStatus, 0, 0, 2);
  *completion_ = 0;
  // The mark is cleared before submission, as one left from the previous read would end the next
  // wait at once.
  libusb_fill_control_transfer(transfer_, handle_, buffer_, instrument::BulkTransferCallback,
                               completion_.get(), kStatusTimeoutMs);
  live_ = libusb_submit_transfer(transfer_) == LIBUSB_SUCCESS;
  return live_;
}

bool StatusRead::AwaitCallback(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!Marked(completion_.get())) {
    // The remaining time is worked out anew on each pass, because event handling can return before
    // this transfer is done.
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return false;
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
    timeval tv{static_cast<time_t>(us / 1000000), static_cast<suseconds_t>(us % 1000000)};
    libusb_handle_events_timeout_completed(nullptr, &tv, completion_.get());
  }
  return true;
}

bool StatusRead::Finish(StatusWord& word) {
  if (!live_) return false;
  if (!AwaitCallback(static_cast<int>(kStatusTimeoutMs) + kGraceMs)) {
    // Cancelling is asynchronous, so the callback must still arrive before the transfer can be
    // reused.
    libusb_cancel_transfer(transfer_);
    if (!AwaitCallback(kGraceMs)) return false;  // stays live: never resubmitted
  }
  live_ = false;
  // The actual length leaves out the 8-byte setup packet, so 2 means a whole reply.
  if (transfer_->status != LIBUSB_TRANSFER_COMPLETED || transfer_->actual_length != 2) return false;
  const uint8_t* reply = libusb_control_transfer_get_data(transfer_);
  word = StatusWord::Decode(static_cast<uint16_t>(reply[0] | reply[1] << 8));
  return true;
}

}  // namespace qra
