#include "wz/engines/realtime/realtime_geometry.h"

#include <algorithm>

namespace wz {

RealTimeGeometry ComputeRealTimeGeometry(const Settings& settings, const SweepInfo& info, bool bandZeroAware) {
  RealTimeGeometry g;
  g.fftSize = info.fftSize;
  g.sweepLength = info.sweepLength;
  const int32_t n = info.fftSize;
  const int32_t l = info.sweepLength;
  // An overlap that rounds to no hop would transform the same samples for
  // ever; one sample is the smallest hop that still moves on.
  g.hop = std::max<int32_t>(1, static_cast<int32_t>(settings.realTimeOverlap * n));
  g.poiTime = (n + g.hop) / kSampleRate;
  const int32_t spectraPerSecond = static_cast<int32_t>(kSampleRate) / g.hop;
  g.fftsPerFrame = std::max<int32_t>(1, static_cast<int32_t>(1.0 / settings.realTimeFrameRate * spectraPerSecond));
  g.groupSize = g.fftsPerFrame > 23 ? g.fftsPerFrame / 8 : 2;

  g.startBin = info.binOffset + (n / 2 - l) / 2;
  if (bandZeroAware && info.sweepBand == 0) {
    g.startBin = std::max(0, static_cast<int32_t>(info.startFrequency / info.binSize));
  }
  g.inverted = !info.patches.Empty() && info.patches[0].inversion != 0;
  if (g.inverted) g.startBin = n / 2 - (l + g.startBin) + 1;
  // The L bins read from b0 must lie in the transform's N/2 bins: a start
  // frequency far from the tuned centre (or the inverted form's extra bin)
  // would otherwise read past the spectrum.
  g.startBin = std::clamp(g.startBin, 0, std::max(0, n / 2 - l));

  g.imageWidth = l;
  g.binsPerColumn = 1;
  if (l >= 1024) {
    int32_t before = 0;
    do {
      before = g.imageWidth;
      g.imageWidth /= 2;
      g.binsPerColumn *= 2;
    } while (before > 2047);
  }
  return g;
}

}  // namespace wz
