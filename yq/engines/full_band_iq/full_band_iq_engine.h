#pragma once

// FullBandIQEngine: one block of 8192 I/Q samples of the unfiltered
// 61.44 MS/s stream at a given LO, taken on request (production work: the
// full-band capture of the maintenance exports). Every GetIQ reprograms the
// front end, starts the stream and fetches four data packets; no IF filter,
// no aux packet. The command comes from the plan (full_band_iq_plan.h).
//
// No thread: GetIQ runs on the caller's thread on the transport's slot 0,
// bounded by the transfer's time-out. Nothing is sent at destruction.

#include "yq/core/transport/device_interface.h"
#include "yq/core/transport/command_list.h"
#include "yq/core/yq_api.h"

namespace yq {

class FullBandIQEngine {
 public:
  static constexpr int kBlockSamples = 8192;

  // `transport` must outlive the engine.
  FullBandIQEngine(DeviceInterface& transport, const CommandList& command);

  // Captures one block into `dst` (kBlockSamples complex floats, full scale
  // 1.0, the converter's offset removed). Returns the transport's status: 0,
  // or -5 when a transfer went bad (then nothing is written).
  YqStatus GetIQ(float* dst);

 private:
  DeviceInterface& transport_;
  const CommandList command_;
};

}  // namespace yq
