#pragma once

// The phase-noise sweep: the noise sideband of a carrier on a logarithmic
// offset axis. Decade by decade it runs slow sweeps whose resolution suits
// the decade, averages the bins between consecutive logarithmic offsets and
// divides them by a bin's noise width and the caller's reference power.

#include "panel/core/slow_sweep.h"

namespace panel {

class CPhaseNoiseSweep : public CSlowSweep {
 public:
  // perDecade values per decade, (stopDecade - startDecade) x perDecade in
  // all, into each array; works on a copy of the settings.
  void GetPhaseNoiseSweep(double* minOut, double* maxOut, int perDecade);

  int32_t startDecade = 1;
  int32_t stopDecade = 6;
  double referencePower = 1.0;
  double refLevelCopy = 0.0;
  int32_t pointsPerDecade = 100;
  int32_t totalPoints = 500;
};

}  // namespace panel
