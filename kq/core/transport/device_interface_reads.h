#pragma once

// Internal to the links: the data-channel loops that the kq link and the ARM
// build's link share, written once over the sample precision (complex double
// in the kq library, complex float in the ARM build). Included by the
// sources that instantiate them.

#include <algorithm>

#include "kq/core/transport/device_interface.h"
#include "instrument/base/little_endian.h"
#include "instrument/base/system_time.h"

namespace kq {
namespace detail {

constexpr int kSampleBytes = 4;
// Per packet or stream read, the waits for data may add up to this many
// microseconds before the read gives up; per capture chunk, this many of the
// capture's wait units.
constexpr long kWaitBudgetMicros = 100000;
constexpr long kCaptureWaitBudget = 100000;
// A capture's wait: 2 units per missing byte plus 25 bytes of slack.
constexpr long kCaptureUnitsPerByte = 2;
constexpr long kCaptureSlackBytes = 25;
constexpr int kCaptureSuccess = 0;
constexpr int kCaptureTimedOut = 5;
constexpr int kCaptureBadHeader = 6;
constexpr int kAfterStopMs = 10;

}  // namespace detail

template <class Sample>
void DeviceInterface::ConvertRaw(const std::uint8_t* raw, Sample* out, int n) {
  using Part = typename Sample::value_type;
  // 2^-15: exact in either precision.
  constexpr Part kFullScale = Part(1) / Part(32768);
  for (int i = 0; i < n; ++i) {
    const auto re = static_cast<std::int16_t>(instrument::LoadLE16(raw + detail::kSampleBytes * i));
    const auto im = static_cast<std::int16_t>(instrument::LoadLE16(raw + detail::kSampleBytes * i + 2));
    out[i] = Sample(static_cast<Part>(re) * kFullScale, static_cast<Part>(im) * kFullScale);
  }
}

template <class Sample>
int DeviceInterface::ReadCaptureChunks(Sample* out, int count, int chunkSamples, void (*sleep)(long units)) {
  for (int remaining = count; remaining > 0;) {
    const int chunk = std::min(chunkSamples, remaining);
    const int need = detail::kSampleBytes * chunk;
    long budget = 0;
    for (int queued = QueuedDataBytes(); queued < need; queued = QueuedDataBytes()) {
      const long wait = (need - queued + detail::kCaptureSlackBytes) * detail::kCaptureUnitsPerByte;
      budget += wait;
      if (queued == kQueueFailed || budget > detail::kCaptureWaitBudget) {
        DiscardReceived();
        return detail::kCaptureTimedOut;
      }
      sleep(wait);
    }
    if (!ReadDataExactly(rawBuffer_.get(), need)) {
      DiscardReceived();
      return detail::kCaptureTimedOut;
    }
    ConvertRaw(rawBuffer_.get(), out, chunk);
    out += chunk;
    remaining -= chunk;
  }
  return detail::kCaptureSuccess;
}

template <class Sample, class ReadPacket>
int DeviceInterface::CaptureFromStream(Sample* out, int count, ReadPacket readPacket) {
  commandBuffer_[0] = 'T';
  SendSLIP(1);
  FindHeader();
  int result = 0;
  for (int packet = 0; packet < count / kStreamPacketSamples; ++packet) {
    if (readPacket(out + packet * kStreamPacketSamples) < 0) {
      result = -1;
      break;
    }
  }
  commandBuffer_[0] = '3';
  SendSLIP(1);
  instrument::SystemSleep(detail::kAfterStopMs);
  GetClearLeftoverData();
  return result;
}

}  // namespace kq
