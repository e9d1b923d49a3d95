#pragma once

// The arithmetic of one zr sweep step: SweepProcessor (the shared step
// processor set up from the zr sweep settings and plan) and the spur
// rejection that merges the two passes of a step.
//
// Spur rejection captures every step twice, the second time with another LO
// and a compensating NCO word, so that the wanted band stays put while the
// LO-related spurs move. A bin that the first pass shows above the summed
// five-bin neighbourhood of the second pass is taken as a spur and replaced
// by the second pass's values; a real signal, present in both passes, stays.

#include "dsp/vector.h"
#include "zr/core/zr_api.h"
#include "instrument/engines/sweep/sweep_step_processor.h"
#include "zr/engines/sweep/sweep_plan.h"

namespace zr {

// The step processing a zr sweep asks for.
instrument::SweepStepConfig SweepStepConfigFor(const ZrSweepSettings& settings, const SweepSetup& setup);

// Sample: the unit's 16-bit samples (the sweep engine's ring; the zr
// converter has no offset) or floats (the narrow sweeps' capture).
template <typename Sample>
class SweepProcessor : public instrument::SweepStepProcessor<Sample> {
 public:
  // kPiecewise: passes are fed as they arrive (BeginPass, Feed, EndPass).
  enum Input { kWhole, kPiecewise };

  SweepProcessor(const ZrSweepSettings& settings, const SweepSetup& setup, Input input = kWhole)
      : instrument::SweepStepProcessor<Sample>(ConfigFor(settings, setup, input)) {}

 private:
  static instrument::SweepStepConfig ConfigFor(const ZrSweepSettings& settings, const SweepSetup& setup, Input input) {
    instrument::SweepStepConfig config = SweepStepConfigFor(settings, setup);
    config.piecewise = input == kPiecewise;
    return config;
  }
};

// Merges pass B into pass A over bins start .. count - 1 (count is the end of
// the range; the engines pass 0 and the FFT size): where A has a spur, A's
// minimum and maximum take B's values. Log form: maxima in dB, compared as
// power (B's maxima are converted and back, within float rounding); linear
// form: maxima in millivolts, compared as they are.
void spurRejectLog(DSP::Vector<float>& maxA, DSP::Vector<float>& minA, DSP::Vector<float>& maxB,
                   DSP::Vector<float>& minB, int start, int count);
void spurRejectLinear(DSP::Vector<float>& maxA, DSP::Vector<float>& minA, DSP::Vector<float>& maxB,
                      DSP::Vector<float>& minB, int start, int count);

}  // namespace zr
