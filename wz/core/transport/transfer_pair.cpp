#include "wz/core/transport/transfer_pair.h"

#include <libusb-1.0/libusb.h>

#include "wz/core/data/data_block.h"

namespace wz {
namespace {

constexpr uint8_t kPairFirstEndpoint = 0x81;
constexpr uint8_t kPairSecondEndpoint = 0x82;
constexpr int kTimeoutMs = 250;
// A unit sends what it holds at once: a read of left-over data that waited
// this long finds none.
constexpr int kLeftOverTimeoutMs = 50;
constexpr uint8_t kEndMarkerBit = 0x01;

// The outcome of one half: its wait's end status and the bytes it moved.
PairOutcome HalfOutcome(instrument::BulkTransfer& half) {
  const bool failed = half.WaitForXfer();
  const int moved = half.FinishDataXfer();
  if (half.EndStatus() == LIBUSB_TRANSFER_NO_DEVICE) return PairOutcome::kUnitGone;
  if (failed) return PairOutcome::kFailed;
  return moved == kBufferBytes ? PairOutcome::kWhole : PairOutcome::kShort;
}

}  // namespace

TransferPair::TransferPair(int slot, libusb_device_handle* handle)
    : first_(slot, handle, kPairFirstEndpoint, kBufferBytes),
      second_(slot, handle, kPairSecondEndpoint, kBufferBytes) {}

int TransferPair::Submit() {
  const int first = first_.BeginDataXfer(kBufferBytes, kTimeoutMs);
  const int second = second_.BeginDataXfer(kBufferBytes, kTimeoutMs);
  refusedNoDevice_ = first == LIBUSB_ERROR_NO_DEVICE || second == LIBUSB_ERROR_NO_DEVICE;
  return first != LIBUSB_SUCCESS ? first : second;
}

PairOutcome TransferPair::Reap() {
  // Both halves are waited for whatever the first gave, so that neither is
  // still libusb's when the pair is submitted again. A unit that left the bus
  // speaks first, then the first half's outcome.
  const PairOutcome first = HalfOutcome(first_);
  const PairOutcome second = HalfOutcome(second_);
  if (refusedNoDevice_ || first == PairOutcome::kUnitGone || second == PairOutcome::kUnitGone) {
    return PairOutcome::kUnitGone;
  }
  return first != PairOutcome::kWhole ? first : second;
}

instrument::XferResult TransferPair::ReadLeftOver() {
  instrument::XferResult result;
  result.requested = 2 * kBufferBytes;
  leftOverReadFailed_ = false;
  first_.BeginDataXfer(kBufferBytes, kLeftOverTimeoutMs);
  second_.BeginDataXfer(kBufferBytes, kLeftOverTimeoutMs);
  for (instrument::BulkTransfer* half : {&first_, &second_}) {
    const bool failed = half->WaitForXfer();
    result.transferred += half->FinishDataXfer();
    if (!failed) {
      result.timedOut = false;
    } else if (half->EndStatus() != LIBUSB_TRANSFER_TIMED_OUT) {
      leftOverReadFailed_ = true;
    }
  }
  return result;
}

void TransferPair::Cancel() {
  first_.Cancel();
  second_.Cancel();
}

bool TransferPair::HasEndMarker() {
  auto marked = [](instrument::BulkTransfer& half) {
    return (half.DataPtr()[kEndMarkerByte] & kEndMarkerBit) != 0;
  };
  return marked(first_) || marked(second_);
}

int16_t* TransferPair::Buffer1() { return reinterpret_cast<int16_t*>(first_.DataPtr()); }

int16_t* TransferPair::Buffer2() { return reinterpret_cast<int16_t*>(second_.DataPtr()); }

}  // namespace wz
