// The data channel: captures, stream packets, the frequency-switching slots
// and draining. Every read lands in the link's raw buffer and is converted
// straight into the caller's samples; a read that comes short is reported,
// never converted from what the buffer held before.

#include <algorithm>
#include <cstring>

#include "kq/core/transport/device_interface.h"
#include "kq/core/transport/device_interface_reads.h"
#include "instrument/base/little_endian.h"
#include "instrument/base/system_time.h"

namespace kq {
namespace {

// Captures are read in chunks of this many samples.
constexpr int kCaptureChunkSamples = 1024;
// A packet's expected arrival: 0.6 us per missing byte, 100 us once fewer
// than 65 bytes are missing, and a further 1 ms per poll.
constexpr double kPacketMicrosPerByte = 0.6;
constexpr int kPacketNearlyThereBytes = 65;
constexpr long kPacketShortWaitMicros = 100;
constexpr int kPacketPollPauseMs = 1;

constexpr int kStreamPacketsPerRead = 8;
constexpr int kDropReadBytes = 16384;
constexpr int kStopPasses = 3;
constexpr int kStopDrainPolls = 5;
constexpr int kStopDrainPauseMs = 12;
constexpr int kLeftoverSettleMs = 25;
constexpr int kResyncBlocks = 2560;

void SleepMillis(long ms) { instrument::SystemSleep(static_cast<int>(ms)); }

long PacketWaitMicros(int missing) {
  return missing >= kPacketNearlyThereBytes ? static_cast<long>(missing * kPacketMicrosPerByte)
                                            : kPacketShortWaitMicros;
}

}  // namespace

void DeviceInterface::ConvertRawTo64fc(const std::uint8_t* raw, IQSample* out, int n) {
  ConvertRaw(raw, out, n);
}

int DeviceInterface::FindHeader() {
  headerWord_ = 0;
  std::uint8_t word[4];
  if (ReadDataExactly(word, sizeof word)) headerWord_ = instrument::LoadLE32(word);
  return 1;
}

bool DeviceInterface::ReadDataExactly(std::uint8_t* dst, int n) {
  DWORD got = 0;
  return FT_Read(dataHandle_, dst, static_cast<DWORD>(n), &got) == FT_OK &&
         got == static_cast<DWORD>(n);
}

int DeviceInterface::QueuedDataBytes() {
  DWORD queued = 0;
  if (FT_GetQueueStatus(dataHandle_, &queued) != FT_OK) return kQueueFailed;
  return static_cast<int>(queued);
}

void DeviceInterface::DiscardReceived() { FT_Purge(dataHandle_, FT_PURGE_RX); }

void DeviceInterface::DropDataBytes(long n) {
  while (n > 0) {
    const int want = static_cast<int>(std::min<long>(n, kDropReadBytes));
    DWORD got = 0;
    FT_Read(dataHandle_, rawBuffer_.get(), static_cast<DWORD>(want), &got);
    if (got == 0) return;
    n -= static_cast<long>(got);
  }
}

int DeviceInterface::GetSomeData(IQSample* out, int count, unsigned long /*unusedArg*/) {
  SendShort('S', static_cast<std::uint8_t>(count / kPacketSamples));
  FindHeader();
  if (headerWord_ != kStreamHeader) {
    DiscardReceived();
    return detail::kCaptureBadHeader;
  }
  return ReadCaptureChunks(out, count, kCaptureChunkSamples, SleepMillis);
}

bool DeviceInterface::AwaitDataBytes(int need, long& budgetMicros, long (*waitMicros)(int missing),
                                     int pollPauseMs) {
  for (int queued = QueuedDataBytes(); queued < need; queued = QueuedDataBytes()) {
    // A unit that has gone sends nothing more: no wait for it.
    if (queued == kQueueFailed || budgetMicros > detail::kWaitBudgetMicros) return false;
    const long wait = waitMicros(need - queued);
    budgetMicros += wait;
    // Every round sleeps: the reading worker may run at real-time priority,
    // where a poll that only spins would hold its core.
    instrument::SystemSleepMicros(wait);
    if (pollPauseMs > 0) instrument::SystemSleep(pollPauseMs);
  }
  return true;
}

int DeviceInterface::GetPartialData(IQSample* out) {
  long budget = 0;
  if (!AwaitDataBytes(kPacketBytes, budget, PacketWaitMicros, kPacketPollPauseMs)) return 0;
  if (!ReadDataExactly(rawBuffer_.get(), kPacketBytes)) return 0;
  ConvertRawTo64fc(rawBuffer_.get(), out, kPacketSamples);
  return 1;
}

int DeviceInterface::GetStreamingPacket(IQSample* out) {
  for (int packet = 0; packet < kStreamPacketsPerRead; ++packet) {
    if (!ReadDataExactly(rawBuffer_.get(), kPacketBytes)) return -1;
    ConvertRawTo64fc(rawBuffer_.get(), out + packet * kPacketSamples, kPacketSamples);
  }
  return 0;
}

int DeviceInterface::StartStreaming() {
  commandBuffer_[0] = 'T';
  SendSLIP(1);
  FindHeader();
  return 0;
}

int DeviceInterface::StopStreaming() {
  // The loop ends with the stream: the next one defines its own slots.
  fsSlotStepsMinusOne_.fill(kNoFSLoopSlot);
  int last = 0;
  for (int pass = 0; pass < kStopPasses; ++pass) {
    commandBuffer_[0] = '3';
    SendSLIP(1);
    for (int poll = 0; poll < kStopDrainPolls; ++poll) {
      instrument::SystemSleep(kStopDrainPauseMs);
      last = std::max(QueuedDataBytes(), 0);
      if (last == 0) break;
      DWORD got = 0;
      FT_Read(dataHandle_, rawBuffer_.get(), static_cast<DWORD>(std::min(last, kDropReadBytes)), &got);
      last = static_cast<int>(got);
    }
  }
  return last;
}

int DeviceInterface::FillHeapData(IQSample* out, int count) {
  return CaptureFromStream(out, count, [this](IQSample* packet) { return GetStreamingPacket(packet); });
}

int DeviceInterface::GetClearLeftoverData() {
  instrument::SystemSleep(kLeftoverSettleMs);
  const int queued = std::max(QueuedDataBytes(), 0);
  DiscardReceived();
  return queued;
}

void DeviceInterface::PurgeBuffers() { FT_Purge(dataHandle_, FT_PURGE_RX | FT_PURGE_TX); }

bool DeviceInterface::IsFSLoopSlotHeader(const std::uint8_t* header) const {
  return instrument::LoadLE16(header) == kSlotMark && fsSlotStepsMinusOne_[header[2]] == header[3];
}

int DeviceInterface::GetStreamingFSLoopSlot(IQSample* out, int count) {
  bool inPlace = false;
  if (FindFSLoopSlot(&inPlace) < 0) return -1;
  return ReadFSLoopSlot(out, count);
}

int DeviceInterface::FindFSLoopSlot(bool* inPlace) {
  FindHeader();
  std::uint8_t header[4];
  instrument::StoreLE32(header, headerWord_);
  *inPlace = IsFSLoopSlotHeader(header);
  if (!*inPlace) {
    FixFSLFraming();
    instrument::StoreLE32(header, headerWord_);
    if (!IsFSLoopSlotHeader(header)) return -1;
  }
  fsLoopSlot_ = header[2];
  return fsLoopSlot_;
}

int DeviceInterface::ReadFSLoopSlot(IQSample* out, int count) {
  const int packets = (static_cast<int>(headerWord_ >> 24) + 1) * fsPacketsPerStep_;
  if (packets * kPacketSamples != count) {
    DropDataBytes(static_cast<long>(packets) * kPacketBytes);
    return -(10000 * (count / kPacketSamples) + packets);
  }
  for (fsPacketIndex_ = 0; fsPacketIndex_ < packets; ++fsPacketIndex_) {
    // A packet that does not come leaves a hole the slot must not hide.
    if (GetPartialData(out + kPacketSamples * fsPacketIndex_) != 1) return -1;
  }
  return fsLoopSlot_;
}

int DeviceInterface::FixFSLFraming() {
  constexpr int kHeaderBytes = 4;
  // The last bytes of a block, too few for a header, are searched again at
  // the start of the next one.
  constexpr int kCarried = kHeaderBytes - 1;
  std::uint8_t* window = rawBuffer_.get();
  int carried = 0;
  for (int searched = 0; searched <= kResyncBlocks; ++searched) {
    // A block that does not come whole means the unit stopped sending: no
    // header will follow, and waiting for thousands more blocks gains nothing.
    if (!ReadDataExactly(window + carried, kPacketBytes)) return -1;
    if (searched == kResyncBlocks) break;
    const int have = carried + kPacketBytes;
    for (int k = 0; k + kHeaderBytes <= have; ++k) {
      if (!IsFSLoopSlotHeader(window + k)) continue;
      // Skip the rest of that slot: the next byte is the following header.
      const long slotBytes = static_cast<long>(window[k + 3] + 1) * fsPacketsPerStep_ * kPacketBytes;
      DropDataBytes(slotBytes - (have - (k + kHeaderBytes)));
      FindHeader();
      return 0;
    }
    std::memmove(window, window + have - kCarried, kCarried);
    carried = kCarried;
  }
  return -1;
}

}  // namespace kq
