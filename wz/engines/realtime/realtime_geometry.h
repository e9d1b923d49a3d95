#pragma once

// The shape of the real-time engine's work, computed once from the settings
// and the plan: how far consecutive FFTs hop, how many spectra make a frame
// and a hand-over group, which FFT bins are output, and how the output bins
// fold into the columns of the display image.

#include <cstdint>

#include "wz/core/settings/settings.h"
#include "wz/core/settings/sweep_plan_records.h"
#include "wz/core/model/sampling.h"

namespace wz {

struct RealTimeGeometry {
  int32_t fftSize = 0;          // N
  int32_t sweepLength = 0;      // L: output bins per spectrum
  int32_t hop = 0;              // H: samples between the starts of consecutive FFTs
  double poiTime = 0.0;         // s: the shortest signal every frame is sure to catch at full level
  int32_t fftsPerFrame = 0;     // M
  int32_t groupSize = 0;        // G: spectra handed to the accumulation at once
  int32_t startBin = 0;         // b0: FFT bin of output bin 0
  bool inverted = false;        // output bins run downwards in frequency
  int32_t imageWidth = 0;       // W: columns of the density and persistence images
  int32_t binsPerColumn = 0;    // K
};

inline constexpr int32_t kRealTimeImageRows = 256;

// `bandZeroAware`: in band 0 the unit samples the band directly, so the
// output starts at the bin of the start frequency rather than around the IF.
RealTimeGeometry ComputeRealTimeGeometry(const Settings& settings, const SweepInfo& info, bool bandZeroAware);

}  // namespace wz
