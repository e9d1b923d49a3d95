#pragma once

// EngineIQFullBand: one block of 8192 I/Q samples of the unfiltered
// 61.44 MS/s stream at a given LO, taken on request (production work: the
// full-band capture of the maintenance exports). Every GetIQ reprograms the
// front end, starts the stream and fetches four data packets; no IF filter,
// no aux packet.
//
// No thread: GetIQ runs on the caller's thread on the transport's slot 0,
// bounded by the transfer's time-out. Nothing is sent at destruction.

#include <optional>

#include "yq/core/transport/device_interface.h"
#include "yq/core/transport/yq_command.h"
#include "yq/core/yq_api.h"

namespace yq {

class Yq70Config;

class EngineIQFullBand {
 public:
  static constexpr int kBlockSamples = 8192;

  // The LO the capture tunes to at most (Hz), as the device's setter holds it.
  static constexpr double kMaxLOFreq = 1.92e10;

  // The command for a capture at `loFreq` (Hz, 3.84 MHz .. 19.2 GHz as the
  // setter holds it): the LO there, the band of the sweep step whose LO is
  // at or above it, rough gain 4, no attenuation, channel 24. Empty for an
  // LO below the first I/Q LO channel (0 Hz included: no band belongs to
  // it), above kMaxLOFreq, or not a number.
  static std::optional<YqCommand> Plan(double loFreq, Yq70Config& frontEnd);

  // `transport` must outlive the engine.
  EngineIQFullBand(DeviceInterface& transport, const YqCommand& command);

  // Captures one block into `dst` (kBlockSamples complex floats, full scale
  // 1.0, the converter's offset removed). Returns the transport's status: 0,
  // or -5 when a transfer went bad (then nothing is written).
  YqStatus GetIQ(float* dst);

 private:
  DeviceInterface& transport_;
  const YqCommand command_;
};

}  // namespace yq
