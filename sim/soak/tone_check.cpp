/*
 * Judges whether fetched samples carry a tone at the expected frequency, for sweeps and I/Q blocks
 * alike. The functions keep no state: a trace is compared with its own median, while a block is
 * reduced to one mean frequency that CycleDistance can compare with the expected one.
 */
#include "sim/soak/tone_check.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace soak {
namespace {

template <class T>
double MeanPhaseStep(std::span<const T> iq) {
  std::complex<double> sum = 0.0;
  for (std::size_t k = 2; k + 1 < iq.size(); k += 2) {
    const std::complex<double> now(iq[k], iq[k + 1]);
    const std::complex<double> before(iq[k - 2], iq[k - 1]);
    // Each product's angle is one phase step. Summing vectors rather than angles avoids errors at
    // the wrap of half a cycle, and strong samples weigh more. With fewer than two pairs the
    // result is 0.
    sum += now * std::conj(before);
  }
  return std::arg(sum) / (2.0 * std::numbers::pi);
}

constexpr double kMarginDb = 20.0;
constexpr double kMarginRatio = 10.0;

}  // namespace

bool ToneStandsOut(std::span<const float> trace, double start, double bin, double toneHz, double toleranceHz, bool linear) {
  if (trace.empty() || bin <= 0.0 || std::any_of(trace.begin(), trace.end(), [](float v) { return std::isnan(v); })) {
    return false;
  }
  const auto last = static_cast<std::ptrdiff_t>(trace.size()) - 1;
  // Without this, the clamping below would move a window that lies off the trace onto its edge
  // point.
  if (toneHz + toleranceHz < start || toneHz - toleranceHz > start + static_cast<double>(last) * bin) return false;
  const auto from = std::clamp<std::ptrdiff_t>(std::lround((toneHz - toleranceHz - start) / bin), 0, last);
  const auto to = std::clamp<std::ptrdiff_t>(std::lround((toneHz + toleranceHz - start) / bin), 0, last);
  const double near = *std::max_element(trace.begin() + from, trace.begin() + to + 1);
  // nth_element reorders its input, so it works on a copy.
  std::vector<float> sorted(trace.begin(), trace.end());
  std::nth_element(sorted.begin(), sorted.begin() + last / 2, sorted.end());
  const double median = sorted[static_cast<std::size_t>(last / 2)];
  return linear ? near > kMarginRatio * median : near >= median + kMarginDb;
}

double CyclesPerSample(std::span<const float> iq) { return MeanPhaseStep(iq); }
double CyclesPerSample(std::span<const std::int16_t> iq) { return MeanPhaseStep(iq); }

double CycleDistance(double a, double b) {
  const double d = std::abs(a - b);
  // The circle is one cycle round: 0.45 and -0.45 lie 0.9 apart directly but 0.1 across the wrap.
  return std::min(d, 1.0 - d);
}

}  // namespace soak
