// The interface thread's data paths: sweep reads, streaming with its flush,
// and flash page reads.

#include <libusb-1.0/libusb.h>

#include <algorithm>

#include "wz/core/data/data_block.h"
#include "wz/core/transport/device_interface.h"
#include "instrument/transport/stream_alignment.h"

namespace wz {
namespace {

constexpr uint8_t kLoopFirstEndpoint = 0x81;
constexpr uint8_t kLoopSecondEndpoint = 0x82;
constexpr int kFlashHalfBytes = 0x8000;
constexpr unsigned kFlashTimeoutMs = 250;

// The status of a pair whose submission libusb refused.
int RefusalStatus(int libusbError) {
  switch (libusbError) {
    case LIBUSB_ERROR_NO_DEVICE: return wzDeviceConnectionErr;
    case LIBUSB_ERROR_IO: return wzLibusbInitErr;
    default: return wzUSBTimeoutErr;
  }
}

// The status of a pair that came back other than whole.
int OutcomeStatus(PairOutcome outcome) {
  switch (outcome) {
    case PairOutcome::kWhole: return wzNoError;
    case PairOutcome::kFailed: return wzUSBTimeoutErr;
    case PairOutcome::kShort:
    case PairOutcome::kUnitGone: return wzDeviceConnectionErr;
  }
  return wzUSBTimeoutErr;
}

}  // namespace

void DeviceInterface::SubmitNextPair(bool streaming) {
  const int refused = ring_[pairsSubmitted_ % kPairs]->Submit();
  ++pairsSubmitted_;
  if (!streaming) --pairsRemaining_;
  if (refused != LIBUSB_SUCCESS) SetStatus(RefusalStatus(refused));
}

PairOutcome DeviceInterface::ReapOldestPair() {
  const PairOutcome outcome = ring_[pairsReaped_ % kPairs]->Reap();
  if (outcome != PairOutcome::kWhole) SetStatus(OutcomeStatus(outcome));
  return outcome;
}

void DeviceInterface::SweepRead(const DeviceCommand& command) {
  pairsRemaining_ = std::max(pairsRemaining_, 0) + command.SweepPairCount();
  DataSink* device = device_.load();
  const int blocksPerStep = device != nullptr ? device->SweepBlocksPerStep() : 0;
  int blockIndex = 0;
  do {
    // A closing transport submits nothing more and only collects what is out;
    // so does a sweep that failed: its result is lost anyway, and a unit
    // that stalled or left would make every further pair wait out its own
    // time-out. The unit's next command starts it afresh.
    if (closing_.load() || transferStatus_.load() != wzNoError) pairsRemaining_ = 0;
    while (Outstanding() < kPairs && pairsRemaining_ > 0) SubmitNextPair(false);
    if (Outstanding() == 0) break;
    TransferPair& pair = *ring_[pairsReaped_ % kPairs];
    // Only a whole pair is data: the buffers of a failed one hold whatever an
    // earlier pair left, and the transfer status already tells the device.
    if (ReapOldestPair() == PairOutcome::kWhole && device != nullptr) {
      blockIndex = device->StoreData(pair.Buffer1(), pair.Buffer2(), blocksPerStep, blockIndex);
    }
    ++pairsReaped_;
  } while (Outstanding() > 0);
}

void DeviceInterface::Streaming() {
  pairsRemaining_ = -1;
  DataSink* device = device_.load();
  for (;;) {
    while (Outstanding() < kPairs) SubmitNextPair(true);
    TransferPair& pair = *ring_[pairsReaped_ % kPairs];
    const PairOutcome outcome = ReapOldestPair();
    ++pairsReaped_;
    if (outcome == PairOutcome::kWhole && device != nullptr) {
      device->StoreData(pair.Buffer1(), pair.Buffer2(), 0, 0);
    }
    // A unit that left the bus sends nothing more, and a closing transport
    // reads nothing more: stop instead of resubmitting forever.
    if (outcome == PairOutcome::kUnitGone || closing_.load()) break;
    if (CommandWaiting() && device != nullptr && device->IsStreaming()) {
      {
        std::lock_guard lock(mutex_);
        current_ = command_;
      }
      if (current_.IsStopRequest()) {
        // The unit ends its stream with a marked pair once it has the stop:
        // write it now, then collect what is out up to that pair. A stop
        // that did not reach it leaves it streaming: read on, as the device
        // does, until the stop is sent again. Its failure is the aborting
        // caller's to report (WaitUntilWritten), not the stream's.
        const int written = SendCommand(current_);
        ReleaseSlot(written);
        if (written != wzNoError) continue;
        FlushBuffers();
        return;
      }
      // Any other command is written and answered by the command loop; the
      // slot stays full until then.
      break;
    }
  }
  FlushBuffers();
}

void DeviceInterface::FlushBuffers() {
  bool endSeen = false;
  while (Outstanding() > 0) {
    TransferPair& pair = *ring_[pairsReaped_ % kPairs];
    // Past the unit's last pair nothing more will come: end the rest now
    // rather than waiting out their time-outs.
    if (endSeen) pair.Cancel();
    const PairOutcome outcome = pair.Reap();
    ++pairsReaped_;
    if (outcome == PairOutcome::kWhole && !endSeen) endSeen = pair.HasEndMarker();
  }
}

bool DeviceInterface::DrainLeftOverData() {
  // Run while no pair is in flight: the pair at the ring's next position
  // lends its buffers.
  TransferPair& pair = *ring_[pairsSubmitted_ % kPairs];
  return instrument::DrainLeftOverData([&pair] { return pair.ReadLeftOver(); },
                             [&pair] { return pair.LeftOverReadFailed(); });
}

void DeviceInterface::ReadFlashPage() {
  int first = 0;
  int second = 0;
  libusb_bulk_transfer(handle_, kLoopFirstEndpoint, flashBuffer_.data(), kFlashHalfBytes, &first,
                       kFlashTimeoutMs);
  libusb_bulk_transfer(handle_, kLoopSecondEndpoint, flashBuffer_.data() + kFlashHalfBytes,
                       kFlashHalfBytes, &second, kFlashTimeoutMs);
  if (first != kFlashHalfBytes || second != kFlashHalfBytes) SetStatus(wzDeviceConnectionErr);
}

}  // namespace wz
