#pragma once

// One data transfer pair: two 256 KiB bulk IN transfers, from endpoints 0x81
// and 0x82, submitted together and read together. The interface keeps a ring
// of eight, allocated once at open and resubmitted in ring order.
//
// Used by the interface thread only.

#include <cstdint>

#include "instrument/transport/usb_bulk_transfer.h"
#include "instrument/transport/xfer_result.h"

namespace wz {

// How a reaped pair ended.
enum class PairOutcome {
  kWhole,     // both halves arrived complete
  kShort,     // a half completed with fewer bytes than asked for
  kFailed,    // refused, timed out, stalled, cancelled or overflowed
  kUnitGone,  // the unit left the bus
};

class TransferPair {
 public:
  TransferPair(int slot, libusb_device_handle* handle);
  TransferPair(const TransferPair&) = delete;
  TransferPair& operator=(const TransferPair&) = delete;

  // Submits both halves. 0 when both were accepted, else the libusb_error of
  // the first refusal (an accepted half is still reaped as usual).
  int Submit();
  // Waits for both halves (bounded by the transfer time-out) and tells how
  // the pair ended; a submission refused for want of the unit counts as the
  // unit gone. The pair is then free to submit again.
  PairOutcome Reap();
  // Asks libusb to end both halves early; does not block.
  void Cancel();

  // While the pair is not in flight: reads what the unit still holds on
  // both endpoints into the pair's buffers, with a short time-out, for the
  // caller to discard. timedOut when neither half completed; transferred:
  // the bytes both moved.
  instrument::XferResult ReadLeftOver();
  // After ReadLeftOver: a half failed otherwise than by its time-out.
  bool LeftOverReadFailed() const { return leftOverReadFailed_; }

  // True when the unit marked this pair as the last of its stream.
  bool HasEndMarker();

  int16_t* Buffer1();
  int16_t* Buffer2();

 private:
  instrument::BulkTransfer first_;
  instrument::BulkTransfer second_;
  bool refusedNoDevice_ = false;  // the last submission found the unit gone
  bool leftOverReadFailed_ = false;
};

}  // namespace wz
