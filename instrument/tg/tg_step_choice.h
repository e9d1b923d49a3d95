#pragma once

// The step of a tracking-generator sweep: the accessory steps in one of a
// fixed 1-2-5 set of sizes (each family its own set), and a sweep takes the
// size whose point count span / size comes nearest the wanted one.

#include <array>
#include <cmath>
#include <cstddef>

namespace instrument {

namespace tg {

// `steps` ascending. Beyond the first, only steps of at most half the span
// are considered; on equal distances the smaller step stays.
template <std::size_t N>
double ChooseNearestStep(const std::array<double, N>& steps, double span, double points) {
  double best = steps[0];
  double bestError = std::fabs(span / best - points);
  for (std::size_t i = 1; i < N; ++i) {
    const double step = steps[i];
    if (2.0 * step > span) break;
    const double error = std::fabs(span / step - points);
    if (error < bestError) {
      best = step;
      bestError = error;
    }
  }
  return best;
}

}  // namespace tg

}  // namespace instrument
