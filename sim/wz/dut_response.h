#pragma once

// A device under test between the simulated tracking-generator accessory
// (sim/tg) and a simulated WZ50's input: a flat gain, a thru at 0 dB. What
// the accessory puts out at a sweep point reaches the input as one tone of
// the accessory's frequency, at its level plus the gain, on the ADC's scale
// (kFullScaleDbm fills it at 0 dB front-end gain). Hand Input() to the
// unit's tracking input (UnitOptions::trackingInput).
//
// Threading: the unit calls Input() under its lock from the bus's threads;
// the gain may change from the test's thread between sweeps.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "sim/tg/simulated_tg.h"
#include "sim/wz/signal_source.h"

namespace sim::wz {

// The input level (dBm) of a full-scale tone at 0 dB front-end gain.
inline constexpr double kFullScaleDbm = -20.0;

class DutResponse {
 public:
  DutResponse(std::shared_ptr<const tg::SimulatedTg> accessory, double gainDb)
      : accessory_(std::move(accessory)), gainDb_(gainDb) {}

  void SetGain(double gainDb) { gainDb_.store(gainDb); }

  // The input while the accessory is at sweep point `point`.
  std::vector<Tone> At(std::uint64_t point) const;

  // At() for the unit; the response must outlive the unit.
  std::function<std::vector<Tone>(std::uint64_t point)> Input() const {
    return [this](std::uint64_t point) { return At(point); };
  }

 private:
  const std::shared_ptr<const tg::SimulatedTg> accessory_;
  std::atomic<double> gainDb_;
};

}  // namespace sim::wz
