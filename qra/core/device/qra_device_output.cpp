// The device's output: the client's samples and triggers into the sample
// rings and queues, the flush that waits for the unit to play them, and the
// abort that ends those waits from another thread.

#include <algorithm>
#include <optional>

#include "qra/core/device/qra_device.h"

namespace qra {

int Device::SubmitIQ(const Cplx32f* samples, int count) {
  const int ratio = plan_.ResampleRatio();
  const int blockSize = std::max(1, static_cast<int>(plan_.outputRate / 1000.0 / ratio));
  for (int done = 0; done < count;) {
    const int n = std::min(blockSize, count - done);
    const std::optional<SampleRing::Block> in = inRing_.Reserve(n);
    if (!in) return qraAbortedErr;
    // An input block held here is reclaimed by the abort that follows.
    const std::optional<SampleRing::Block> out = outRing_.Reserve(n * ratio);
    if (!out) return qraAbortedErr;
    std::copy_n(samples + done, n, in->start);
    TxQueueEntry entry;
    entry.action = kTxSubmitIQ;
    entry.in = in->start;
    entry.out = out->start;
    entry.inCount = n;
    entry.outCount = n * ratio;
    entry.inRelease = in->release;
    entry.outRelease = out->release;
    Queue(entry);
    done += n;
  }
  flushed_ = false;
  return USBStatus();
}

int Device::SubmitTrigger() {
  TxQueueEntry entry;
  entry.action = kTxSubmitTrigger;
  Queue(entry);
  return USBStatus();
}

int Device::Flush() {
  if (flushed_) return qraNoPendingOperations;
  const int ratio = plan_.ResampleRatio();
  const int delay = OutputFilterDelay();
  const int nIn = (delay + ratio - 1) / ratio;
  const std::optional<SampleRing::Block> in = inRing_.Reserve(nIn);
  if (!in) return qraAbortedErr;
  const std::optional<SampleRing::Block> out = outRing_.Reserve(nIn * ratio);
  if (!out) return qraAbortedErr;
  std::fill_n(in->start, nIn, Cplx32f{0.0f, 0.0f});
  TxQueueEntry entry;
  entry.action = kTxSubmitIQ;
  entry.in = in->start;
  entry.out = out->start;
  entry.inCount = nIn;
  entry.outCount = delay;
  entry.inRelease = in->release;
  entry.outRelease = out->release;
  Queue(entry);
  flushed_ = true;
  return qraNoError;
}

int Device::FlushAndWait() {
  if (!IsOpen()) return USBStatus();
  if (Flush() == qraAbortedErr) return qraAbortedErr;
  TxQueueEntry entry;
  entry.action = kTxClearQueue;
  const uint64_t flush = flushes_.Queued();
  Queue(entry);
  // Interrupted, the transmit thread still drives the transfers: they are
  // not touched from here.
  if (!flushes_.Wait(flush)) return qraAbortedErr;
  usb_.FinishCommands();
  return USBStatus();
}

void Device::InterruptFetches() {
  inRing_.Interrupt();
  outRing_.Interrupt();
  flushes_.Interrupt();
}

void Device::ResumeFetches() {
  inRing_.Resume();
  outRing_.Resume();
  flushes_.Resume();
}

int Device::Abort() {
  if (!IsOpen()) return USBStatus();
  abortRequested_ = true;
  TxQueueEntry entry;
  entry.action = kTxClearQueue;
  entry.endsAbort = true;
  Queue(entry);
  abortSem_.acquire();
  // The transmit thread has released every block queued before the marker,
  // so the rings are empty but for a block an interrupted submission
  // reserved and never queued: they start afresh.
  inRing_.Reset();
  outRing_.Reset();
  return USBStatus();
}

}  // namespace qra
