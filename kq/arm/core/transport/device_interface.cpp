// The ARM build's link: the kq link in the older firmware's dialect, with the
// reads that differ (single precision, microsecond waits, the 'w' fast sweep
// and the paged flash dump).

#include "kq/arm/core/transport/device_interface.h"

#include <algorithm>
#include <cstring>

#include "kq/core/support/power_of_two.h"
#include "kq/core/transport/device_interface_reads.h"
#include "instrument/base/little_endian.h"
#include "instrument/base/system_time.h"

namespace kqarm {
namespace {

// The older firmware: complement framing, no pause after a command, a 2 ms
// data latency (its short fast-sweep packets would otherwise wait 16 ms in
// the bridge), no port cycle at open, no accessory.
constexpr kq::LinkDialect kArmDialect{true, 0, 2, false, false};

constexpr int kSampleBytes = 4;
// Captures are read in chunks of this many samples.
constexpr int kCaptureChunkSamples = 4096;
// After a bad capture header the unit may still be sending: settle, discard,
// settle, discard, then stop the stream.
constexpr int kBadHeaderSettleMs = 10;

constexpr int kStreamPacketsPerRead = 8;
// A fast-sweep read waits 0.6 us per missing byte, 100 us once fewer than 65
// bytes are missing; a stream read at least 100 us.
constexpr double kMicrosPerByte = 0.6;
constexpr int kNearlyThereBytes = 65;
constexpr long kShortWaitMicros = 100;

// The 'w' command's LO grid, Hz per step index.
constexpr double kStepHz = 0.2e6;
// Bit 7 of the step count marks a descending sweep.
constexpr int kDescending = 0x80;
// Arms the firmware's paged flash reads.
constexpr std::uint8_t kFlashReadMode = 0x01;

long PartialWaitMicros(int missing) {
  return missing >= kNearlyThereBytes ? static_cast<long>(missing * kMicrosPerByte) : kShortWaitMicros;
}

long StreamWaitMicros(int missing) {
  const long wait = static_cast<long>(missing * kMicrosPerByte);
  return wait > kShortWaitMicros ? wait : kShortWaitMicros;
}

}  // namespace

DeviceInterface::DeviceInterface() : kq::DeviceInterface(kArmDialect) {}

void DeviceInterface::ConvertRawTo32fc(const std::uint8_t* raw, Complex32* out, int n) {
  ConvertRaw(raw, out, n);
}

int DeviceInterface::GetPartialData(Complex32* out, int n) {
  long budget = 0;
  const int need = kSampleBytes * n;
  if (!AwaitDataBytes(need, budget, PartialWaitMicros, 0)) return 0;
  // A fast-sweep step may hold more samples than the raw buffer: read it in
  // pieces, all of which have already arrived.
  constexpr int kPieceSamples = kRawBufferBytes / kSampleBytes;
  for (int done = 0; done < n;) {
    const int piece = std::min(kPieceSamples, n - done);
    if (!ReadDataExactly(RawBuffer(), kSampleBytes * piece)) return 0;
    ConvertRaw(RawBuffer(), out + done, piece);
    done += piece;
  }
  return 1;
}

int DeviceInterface::GetStreamingPacket(Complex32* out) {
  // One budget for the whole call: a stream that stalls halfway ends it as
  // surely as one that never starts.
  long budget = 0;
  for (int packet = 0; packet < kStreamPacketsPerRead; ++packet) {
    if (!AwaitDataBytes(kPacketBytes, budget, StreamWaitMicros, 0)) return -1;
    if (!ReadDataExactly(RawBuffer(), kPacketBytes)) return -1;
    ConvertRaw(RawBuffer(), out + packet * kPacketSamples, kPacketSamples);
  }
  return 0;
}

int DeviceInterface::GetSomeData(Complex32* out, int count, unsigned /*unusedArg*/) {
  SendShort('S', static_cast<std::uint8_t>(count / kPacketSamples));
  FindHeader();
  if (HeaderWord() != kStreamHeader) {
    instrument::SystemSleep(kBadHeaderSettleMs);
    DiscardReceived();
    instrument::SystemSleep(kBadHeaderSettleMs);
    DiscardReceived();
    StopStreaming();
    return kq::detail::kCaptureBadHeader;
  }
  if (count < 1) return kq::detail::kCaptureSuccess;
  return ReadCaptureChunks(out, count, kCaptureChunkSamples, instrument::SystemSleepMicros);
}

int DeviceInterface::FillHeapData(Complex32* out, int count) {
  return CaptureFromStream(out, count, [this](Complex32* packet) { return GetStreamingPacket(packet); });
}

int DeviceInterface::SendFastSweepCommand(int start, int stop, bool reverse, int n) {
  // The firmware takes the lower step and the low 8 bits of the step count
  // (256 steps as 0), bit 7 of the count marking a descending sweep.
  int low = start;
  int count = 0;
  if (stop >= start) {
    count = ((stop & 0xFF) - (start & 0xFF) + 1) & 0xFF;
    if (reverse) count ^= kDescending;
  } else {
    low = stop;
    count = (((start & 0xFF) + 1 - (stop & 0xFF)) & 0xFF) ^ kDescending;
  }
  QuickSetLO(low * kStepHz, -1);
  std::uint8_t* command = CommandBuffer();
  command[0] = 'w';
  instrument::StoreLE16(command + 1, static_cast<std::uint16_t>(low));
  command[3] = static_cast<std::uint8_t>(count);
  // Samples per step as an exponent: n = 2^(e + 1).
  command[4] = static_cast<std::uint8_t>(kq::log2(n) - 1);
  SendSLIP(5);
  return 1;
}

bool DeviceInterface::ReadBinFile(std::uint8_t* eeprom, std::uint8_t* block, bool kq30) {
  SendShort('s', kFlashReadMode);
  const int pages = kq30 ? kKQ30FlashPages : kKQ10FlashPages;
  std::uint8_t* command = CommandBuffer();
  for (int page = 0; page < pages; ++page) {
    command[0] = 'E';
    command[1] = kFlashReadGuard[0];
    command[2] = kFlashReadGuard[1];
    command[3] = kFlashDumpCommand;
    command[4] = static_cast<std::uint8_t>(page);
    SendSLIP(5);
    // A page that does not come whole ends the dump: the image would be
    // parsed from whatever the buffers held.
    if (!ReadDataExactly(RawBuffer(), kFlashPageReadBytes)) return false;
    const std::uint8_t* content = RawBuffer() + (kFlashPageReadBytes - kFlashPageBytes);
    std::uint8_t* destination =
        kq30 ? block + page * kFlashPageBytes
             : (page == 0 ? eeprom : block + (page - 1) * kFlashPageBytes);
    std::memcpy(destination, content, kFlashPageBytes);
  }
  return true;
}

}  // namespace kqarm
