#include "sim/soak/tone_check.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace soak {
namespace {

template <class T>
double MeanPhaseStep(std::span<const T> iq) {
  std::complex<double> sum = 0.0;
  for (std::size_t k = 2; k + 1 < iq.size(); k += 2) {
    const std::complex<double> now(iq[k], iq[k + 1]);
    const std::complex<double> before(iq[k - 2], iq[k - 1]);
    sum += now * std::conj(before);
  }
  return std::arg(sum) / (2.0 * std::numbers::pi);
}

template <class T>
bool PeakOf(std::span<const T> trace, double start, double bin, double toneHz, double toleranceHz) {
  if (trace.empty() || std::any_of(trace.begin(), trace.end(), [](T v) { return std::isnan(v); })) return false;
  const auto peak = std::max_element(trace.begin(), trace.end()) - trace.begin();
  return std::abs(start + static_cast<double>(peak) * bin - toneHz) <= toleranceHz;
}

}  // namespace

bool PeakAt(std::span<const float> trace, double start, double bin, double toneHz, double toleranceHz) {
  return PeakOf(trace, start, bin, toneHz, toleranceHz);
}
bool PeakAt(std::span<const double> trace, double start, double bin, double toneHz, double toleranceHz) {
  return PeakOf(trace, start, bin, toneHz, toleranceHz);
}

double CyclesPerSample(std::span<const float> iq) { return MeanPhaseStep(iq); }
double CyclesPerSample(std::span<const std::int16_t> iq) { return MeanPhaseStep(iq); }

double CycleDistance(double a, double b) {
  const double d = std::abs(a - b);
  return std::min(d, 1.0 - d);
}

}  // namespace soak
