#pragma once

// ModulatingSource: modulates what another sample source gives, as a
// transmitter modulates its carrier, so that a test can hear an audio tone
// through the unit's I/Q stream. Put a carrier (a Tone of SignalSource) at
// the frequency of interest and wrap that source: every sample is then
// multiplied by
//   AM   1 + depth x cos(2 pi rate t)
//   FM   exp(j deviation / rate x sin(2 pi rate t))  (peak deviation in Hz)
// with t the input time of the sample on the unit's clock, so the
// modulation is continuous across packets. Where a band delivers its RF
// mirrored, the stream holds the conjugate: FM then swings the other way,
// which leaves the demodulated tone's frequency as it is.
//
// Thread-safety: SetModulation may be called from any thread while the unit
// streams; Fill runs under the unit's lock. One mutex guards the modulation.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include "sim/yq/sample_source.h"

namespace sim::yq {

struct Modulation {
  enum class Kind { kAM, kFM };
  Kind kind = Kind::kAM;
  double rateHz = 1000.0;  // the modulating tone
  // AM: modulation depth 0..1; FM: peak deviation in Hz.
  double amount = 0.5;
};

class ModulatingSource final : public SampleSource {
 public:
  explicit ModulatingSource(std::shared_ptr<SampleSource> carrier);

  // None: the carrier passes unchanged.
  void SetModulation(std::optional<Modulation> modulation);

  void Fill(const SampleBlock& block, PacketValues iq) override;

 private:
  const std::shared_ptr<SampleSource> carrier_;
  std::mutex mutex_;
  std::optional<Modulation> modulation_;
};

}  // namespace sim::yq
