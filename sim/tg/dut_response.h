#pragma once

// A device under test between the simulated tracking-generator accessory and
// a simulated analyzer's input: a flat gain, a thru at 0 dB. What the
// accessory puts out at a sweep point reaches the input as one tone of the
// accessory's frequency at its level plus the gain, scaled so that a tone of
// `fullScaleDbm` fills the analyzer's converter at 0 dB front-end gain.
// `ToneT` is the analyzer simulator's tone: an aggregate of its frequency
// (Hz) and amplitude (of full scale).
//
// Threading: the analyzer calls At() from the bus's threads; the gain may
// change from the test's thread between sweeps.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "sim/tg/simulated_tg.h"

namespace sim::tg {

template <class ToneT>
class DutResponse {
 public:
  DutResponse(std::shared_ptr<const SimulatedTg> accessory, double gainDb, double fullScaleDbm)
      : accessory_(std::move(accessory)), gainDb_(gainDb), fullScaleDbm_(fullScaleDbm) {}

  void SetGain(double gainDb) { gainDb_.store(gainDb); }

  // The input while the accessory is at sweep point `point`.
  std::vector<ToneT> At(std::uint64_t point) const {
    const Output out = accessory_->OutputAt(point);
    // An accessory at 0 Hz puts out nothing the analyzer can see.
    if (out.frequency <= 0.0) return {};
    return {ToneT{out.frequency, std::pow(10.0, (out.levelDbm + gainDb_.load() - fullScaleDbm_) / 20.0)}};
  }

  // At() for the analyzer; the response must outlive the analyzer.
  std::function<std::vector<ToneT>(std::uint64_t point)> Input() const {
    return [this](std::uint64_t point) { return At(point); };
  }

 private:
  const std::shared_ptr<const SimulatedTg> accessory_;
  std::atomic<double> gainDb_;
  const double fullScaleDbm_;
};

}  // namespace sim::tg
