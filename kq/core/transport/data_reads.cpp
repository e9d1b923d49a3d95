// The data channel: captures, stream packets, the frequency-switching slots
// and draining. Every read lands in the link's raw buffer and is converted
// straight into the caller's samples; a read that comes short is reported,
// never converted from what the buffer held before.

#include <algorithm>

#include "kq/core/transport/usb_interface.h"
#include "zr/core/shared/little_endian.h"
#include "zr/core/shared/system_time.h"

namespace kq {
namespace {

constexpr int kSampleBytes = 4;
constexpr double kFullScale = 1.0 / 32768.0;

// Captures are read in chunks of this many samples.
constexpr int kCaptureChunkSamples = 1024;
// Per chunk (capture) and per packet (GetPartialData), the waits for data
// may add up to this many microseconds before the read gives up.
constexpr long kWaitBudgetMicros = 100000;
// Expected arrival: 2 us per missing byte in a capture (plus 25 bytes of
// slack), 0.6 us per missing byte in a packet read.
constexpr long kCaptureMicrosPerByte = 2;
constexpr long kCaptureSlackBytes = 25;
constexpr double kPacketMicrosPerByte = 0.6;
constexpr int kPacketNearlyThereBytes = 65;
constexpr long kPacketShortWaitMicros = 100;
constexpr int kPacketPollPauseMs = 1;

constexpr int kStreamPacketsPerRead = 8;
constexpr int kDropReadBytes = 16384;
constexpr int kStopPasses = 3;
constexpr int kStopDrainPolls = 5;
constexpr int kStopDrainPauseMs = 12;
constexpr int kAfterStopMs = 10;
constexpr int kLeftoverSettleMs = 25;
constexpr int kResyncBlocks = 2560;

// Sleeps microsecond-sized waits through the millisecond sleep that tests
// can run on a fake clock: waits are added up and slept in whole
// milliseconds once they reach one, so the total slept follows the total
// asked for.
class MicrosecondPacer {
 public:
  void Wait(long micros) {
    owed_ += micros;
    if (owed_ >= 1000) {
      SystemSleep(static_cast<int>(owed_ / 1000));
      owed_ %= 1000;
    }
  }

 private:
  long owed_ = 0;
};

}  // namespace

void USBInterface::ConvertRawTo64fc(const std::uint8_t* raw, IQSample* out, int n) {
  for (int i = 0; i < n; ++i) {
    const auto re = static_cast<std::int16_t>(LoadLE16(raw + kSampleBytes * i));
    const auto im = static_cast<std::int16_t>(LoadLE16(raw + kSampleBytes * i + 2));
    out[i] = IQSample(re * kFullScale, im * kFullScale);
  }
}

int USBInterface::FindHeader() {
  headerWord_ = 0;
  std::uint8_t word[4];
  if (ReadDataExactly(word, sizeof word)) headerWord_ = LoadLE32(word);
  return 1;
}

bool USBInterface::ReadDataExactly(std::uint8_t* dst, int n) {
  DWORD got = 0;
  return FT_Read(dataHandle_, dst, static_cast<DWORD>(n), &got) == FT_OK &&
         got == static_cast<DWORD>(n);
}

int USBInterface::QueuedDataBytes() {
  DWORD queued = 0;
  FT_GetQueueStatus(dataHandle_, &queued);
  return static_cast<int>(queued);
}

void USBInterface::DiscardReceived() { FT_Purge(dataHandle_, FT_PURGE_RX); }

void USBInterface::DropDataBytes(long n) {
  while (n > 0) {
    const int want = static_cast<int>(std::min<long>(n, kDropReadBytes));
    DWORD got = 0;
    FT_Read(dataHandle_, rawBuffer_.get(), static_cast<DWORD>(want), &got);
    if (got == 0) return;
    n -= static_cast<long>(got);
  }
}

int USBInterface::GetSomeData(IQSample* out, int count, unsigned long /*unusedArg*/) {
  constexpr int kCaptureSuccess = 0;
  constexpr int kCaptureTimedOut = 5;
  constexpr int kCaptureBadHeader = 6;
  SendShort('S', static_cast<std::uint8_t>(count / kPacketSamples));
  FindHeader();
  if (headerWord_ != kStreamHeader) {
    DiscardReceived();
    return kCaptureBadHeader;
  }
  MicrosecondPacer pacer;
  for (int remaining = count; remaining > 0;) {
    const int chunk = std::min(kCaptureChunkSamples, remaining);
    const int need = kSampleBytes * chunk;
    long budget = 0;
    for (int queued = QueuedDataBytes(); queued < need; queued = QueuedDataBytes()) {
      const long wait = (need - queued + kCaptureSlackBytes) * kCaptureMicrosPerByte;
      budget += wait;
      if (budget > kWaitBudgetMicros) {
        DiscardReceived();
        return kCaptureTimedOut;
      }
      pacer.Wait(wait);
    }
    if (!ReadDataExactly(rawBuffer_.get(), need)) {
      DiscardReceived();
      return kCaptureTimedOut;
    }
    ConvertRawTo64fc(rawBuffer_.get(), out, chunk);
    out += chunk;
    remaining -= chunk;
  }
  return kCaptureSuccess;
}

int USBInterface::GetPartialData(IQSample* out) {
  MicrosecondPacer pacer;
  long budget = 0;
  for (int queued = QueuedDataBytes(); queued < kPacketBytes; queued = QueuedDataBytes()) {
    if (budget > kWaitBudgetMicros) return 0;
    const int missing = kPacketBytes - queued;
    const long wait = missing >= kPacketNearlyThereBytes
                          ? static_cast<long>(missing * kPacketMicrosPerByte)
                          : kPacketShortWaitMicros;
    budget += wait;
    pacer.Wait(wait);
    SystemSleep(kPacketPollPauseMs);
  }
  if (!ReadDataExactly(rawBuffer_.get(), kPacketBytes)) return 0;
  ConvertRawTo64fc(rawBuffer_.get(), out, kPacketSamples);
  return 1;
}

int USBInterface::GetStreamingPacket(IQSample* out) {
  for (int packet = 0; packet < kStreamPacketsPerRead; ++packet) {
    if (!ReadDataExactly(rawBuffer_.get(), kPacketBytes)) return -1;
    ConvertRawTo64fc(rawBuffer_.get(), out + packet * kPacketSamples, kPacketSamples);
  }
  return 0;
}

int USBInterface::StartStreaming() {
  commandBuffer_[0] = 'T';
  SendSLIP(1);
  FindHeader();
  return 0;
}

int USBInterface::StopStreaming() {
  int last = 0;
  for (int pass = 0; pass < kStopPasses; ++pass) {
    commandBuffer_[0] = '3';
    SendSLIP(1);
    for (int poll = 0; poll < kStopDrainPolls; ++poll) {
      SystemSleep(kStopDrainPauseMs);
      last = QueuedDataBytes();
      if (last == 0) break;
      DWORD got = 0;
      FT_Read(dataHandle_, rawBuffer_.get(), static_cast<DWORD>(std::min(last, kDropReadBytes)), &got);
      last = static_cast<int>(got);
    }
  }
  return last;
}

int USBInterface::FillHeapData(IQSample* out, int count) {
  commandBuffer_[0] = 'T';
  SendSLIP(1);
  FindHeader();
  int result = 0;
  for (int packet = 0; packet < count / kStreamPacketSamples; ++packet) {
    if (GetStreamingPacket(out + packet * kStreamPacketSamples) < 0) {
      result = -1;
      break;
    }
  }
  commandBuffer_[0] = '3';
  SendSLIP(1);
  SystemSleep(kAfterStopMs);
  GetClearLeftoverData();
  return result;
}

int USBInterface::GetClearLeftoverData() {
  SystemSleep(kLeftoverSettleMs);
  const int queued = QueuedDataBytes();
  DiscardReceived();
  return queued;
}

void USBInterface::PurgeBuffers() { FT_Purge(dataHandle_, FT_PURGE_RX | FT_PURGE_TX); }

int USBInterface::GetStreamingFSLoopSlot(IQSample* out, int count) {
  FindHeader();
  if ((headerWord_ & 0xFFFF) != kSlotMark) {
    FixFSLFraming();
    if ((headerWord_ & 0xFFFF) != kSlotMark) return -1;
  }
  fsLoopSlot_ = static_cast<int>(headerWord_ >> 16 & 0xFF);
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

int USBInterface::FixFSLFraming() {
  std::uint8_t* block = rawBuffer_.get();
  for (int searched = 0; searched <= kResyncBlocks; ++searched) {
    // A block that does not come whole means the unit stopped sending: no
    // mark will follow, and waiting for thousands more blocks gains nothing.
    if (!ReadDataExactly(block, kPacketBytes)) return -1;
    if (searched == kResyncBlocks) break;
    for (int k = 0; k < kPacketBytes; k += 2) {
      if (block[k] != 0xE1 || block[k + 1] != 0x1E) continue;
      int have = kPacketBytes;
      // A mark at the block's end: its slot and step bytes come next.
      if (k + 4 > have) {
        if (!ReadDataExactly(block + have, k + 4 - have)) return -1;
        have = k + 4;
      }
      const long slotBytes = static_cast<long>(block[k + 3] + 1) * fsPacketsPerStep_ * kPacketBytes;
      DropDataBytes(slotBytes - (have - (k + 4)));
      FindHeader();
      return 0;
    }
  }
  return -1;
}

}  // namespace kq
