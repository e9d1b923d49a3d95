/*
 * Turns tones into a detector reading: LevelDb sums the power that falls within the filter on
 * either side of the LO, and Reading maps the level to converter counts.
 */
#include "sim/kq/broadband_detector.h"

#include <algorithm>
#include <cmath>

namespace sim::kq {
namespace {

constexpr double kKQ10IFHz = 10.7e6;
constexpr double kKQ30IFHz = 36e6;
constexpr double kKQ30WideIFHz = 63e6;
constexpr double kKQ10HalfWidthHz = 4e6;
constexpr double kKQ30HalfWidthHz = 1.5e6;
// Noise at the detector, in full-scale power.
constexpr double kNoisePower = 1e-10;

struct Slope {
  double zeroDbCounts;
  double countsPerDb;
};
constexpr Slope kKQ10Slope{600.0, 7.5};
constexpr Slope kKQ30HighSlope{1400.0, 20.0};
constexpr Slope kKQ30LowSlope{800.0, 12.0};

}  // namespace

double BroadbandDetector::IFHz() const {
  if (!kq30) return kKQ10IFHz;
  return wideImage ? kKQ30WideIFHz : kKQ30IFHz;
}

double BroadbandDetector::LevelDb(const std::vector<Tone>& tones, double loHz) const {
  const double halfWidth = kq30 ? kKQ30HalfWidthHz : kKQ10HalfWidthHz;
  double power = kNoisePower;
  for (const Tone& tone : tones) {
    for (const double side : {loHz - IFHz(), loHz + IFHz()}) {
      // For a KQ10 with its LO at 100 MHz, tones between 85.3 and 93.3 MHz or 106.7 and 114.7 MHz
      // count, edges excluded.
      if (std::fabs(tone.hz - side) < halfWidth) power += tone.amplitude * tone.amplitude;
    }
  }
  return 10.0 * std::log10(power) - attenIndex * (kq30 ? 10.0 : 5.0);
}

std::uint16_t BroadbandDetector::Reading(double levelDb) const {
  const Slope slope = !kq30 ? kKQ10Slope : highGain ? kKQ30HighSlope : kKQ30LowSlope;
  const double counts = std::round(slope.zeroDbCounts + slope.countsPerDb * levelDb);
  // Clamped before the cast, since a negative double does not convert to unsigned. A KQ10 without
  // tones gives 600 - 750 = -150, which reads 0.
  return static_cast<std::uint16_t>(std::clamp(counts, 0.0, 4095.0));
}

}  // namespace sim::kq
