#include "kq/core/support/level_units.h"

#include <cmath>

namespace kq {
namespace {

// 10^(y / 20) written as exp(y x ln(10) / 20).
constexpr double kDbmToMvOffset = 46.9897;  // 20 log10(sqrt(50 ohm x 1 mW) / 1 mV)
constexpr double kDbToNeper = 0.115129254758358;

}  // namespace

void convertDbmToMv(float* x, int n) {
  constexpr float offset = static_cast<float>(kDbmToMvOffset);
  constexpr float scale = static_cast<float>(kDbToNeper);
  for (int i = 0; i < n; ++i) x[i] = std::exp((x[i] + offset) * scale);
}

void convertDbmToMv(double* x, int n) {
  for (int i = 0; i < n; ++i) x[i] = std::exp((x[i] + kDbmToMvOffset) * kDbToNeper);
}

}  // namespace kq
