#pragma once

// BulkTransfer: one asynchronous libusb bulk transfer with its own buffer,
// allocated once and submitted again and again, so that streaming allocates
// nothing per transfer (the data are read straight from the buffer).
//
// Life of a transfer:
//   BeginDataXfer    fills and submits it (a refused submission is remembered)
//   WaitForXfer      runs libusb's event handling on the calling thread until
//                    the transfer's callback has run, and reports the outcome
//   FinishDataXfer   returns the bytes actually moved and makes it idle again
// A transfer belongs to libusb from submission until its callback has run:
// until then its buffer and fields must not be touched, resubmitted or freed.
// WaitForXfer therefore never returns before the callback ran, except for a
// transfer that libusb neither completes nor cancels (see WaitForXfer).
//
// Threading: one thread at a time drives a transfer. Callbacks run on
// whichever thread handles libusb's events at that moment, so one slot's
// waiter may complete another slot's transfer; the completion flag is the
// only field they share, and it is accessed atomically.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

struct libusb_device_handle;
struct libusb_transfer;

namespace instrument {

// 0 selects the OUT endpoint 0x01 (command packets); any other value the IN
// endpoint 0x81 (data).
enum USBEndpointType : int {
  USBEndpointOut = 0,
  USBEndpointIn = 1,
};

// The completion callback of every BulkTransfer: marks the completion word
// that the transfer's user data points at. A transfer whose BulkTransfer was
// destroyed while libusb still had it is freed here, buffer and word with it.
extern "C" void BulkTransferCallback(libusb_transfer* transfer);

class BulkTransfer {
 public:
  // `handle` must stay open for the life of the transfer. `bufferSize` bytes
  // (0: none; negative is a programming error and stops the process).
  BulkTransfer(int slot, libusb_device_handle* handle, USBEndpointType type, int bufferSize);
  // On any bulk endpoint (bit 7 set: IN), for units with more than one of a
  // direction.
  BulkTransfer(int slot, libusb_device_handle* handle, uint8_t endpointAddress, int bufferSize);
  // Cancels a transfer still in flight and waits (bounded) for libusb to give
  // it back before freeing it. One that libusb keeps even then is left to it:
  // its callback frees it whenever libusb finally gives it back.
  ~BulkTransfer();
  BulkTransfer(const BulkTransfer&) = delete;
  BulkTransfer& operator=(const BulkTransfer&) = delete;

  // Submits an IN transfer of `len` bytes (at most the buffer size) that
  // libusb ends after `timeoutMs` ms (0: never) if it is not full by then.
  // Returns libusb_submit_transfer's result. The previous transfer must have
  // been waited for: submitting one still in flight stops the process.
  int BeginDataXfer(int len, int timeoutMs);
  // OUT: copies `len` bytes of `src` to the buffer first; `src` may be
  // DataPtr() itself, for a caller that filled the buffer in place.
  int BeginDataXfer(const uint8_t* src, int len, int timeoutMs);

  // True when the transfer failed: refused at submission, timed out, stalled,
  // overflowed, cancelled or lost with its device; false when it completed.
  // Blocks at most the transfer's time-out plus a few seconds of grace: a
  // transfer libusb has not ended by then is cancelled and the cancellation
  // awaited. One that even the cancellation cannot end is never submitted
  // again (every later wait reports failure), because libusb may still write
  // into it. A failed submission reports true at once and is forgotten.
  bool WaitForXfer();

  // The bytes the last transfer actually moved (fewer than requested when it
  // ended short or failed); the transfer becomes idle.
  int FinishDataXfer();

  // Asks libusb to end a transfer in flight early (a stream the unit has
  // ended will never fill it); its wait then reports a failure at once.
  // Nothing for a transfer that is not in flight; true when it was. Does not
  // block. Another thread may call it while the driving thread waits, as
  // long as no submission of this transfer runs meanwhile (the caller
  // serialises the two).
  bool Cancel();

  // How the last waited-for transfer ended: a libusb_transfer_status
  // (LIBUSB_TRANSFER_COMPLETED, _TIMED_OUT, _NO_DEVICE, ...). A refused
  // submission or a transfer given up on reads LIBUSB_TRANSFER_ERROR.
  int EndStatus() const { return endStatus_; }

  int XferLenRequested() const { return requested_; }
  uint8_t* DataPtr() { return buffer_.get(); }
  int Slot() const { return slot_; }

 private:
  enum class State {
    kIdle,       // never submitted, or finished
    kInFlight,   // submitted; belongs to libusb until its callback has run
    kCompleted,  // the callback ran; status and length are final
    kStranded,   // libusb kept it even after a cancellation: never touched again
  };

  struct AlignedDelete {
    void operator()(uint8_t* bytes) const;
  };

  // src: the OUT bytes to copy into the buffer first; null for IN.
  int Submit(const uint8_t* src, int len, int timeoutMs);
  bool CallbackRan();
  // Handles events until the callback ran or `deadline` passed; true when it
  // ran.
  bool HandleEventsUntilCallback(std::chrono::steady_clock::time_point deadline);
  void AwaitCallback();

  const int slot_;
  libusb_device_handle* const handle_;
  const uint8_t endpoint_;
  const int bufferSize_;
  std::unique_ptr<uint8_t[], AlignedDelete> buffer_;
  libusb_transfer* const transfer_;

  // 0 while in flight; BulkTransferCallback marks it, possibly on another
  // thread. On the heap, so that a transfer left to libusb takes it along.
  std::unique_ptr<int> completion_;
  // Atomic: Cancel reads it from another thread while the driving one waits.
  std::atomic<State> state_{State::kIdle};
  bool submitFailed_ = false;
  int endStatus_ = 0;  // LIBUSB_TRANSFER_COMPLETED
  int requested_ = 0;
  int timeoutMs_ = 0;
};

}  // namespace instrument
