#include "dsp/filter_iir_design.h"

#include <cmath>
#include <numbers>

namespace DSP::detail {

namespace {

// K = tan(pi fc) is the prewarped analog cutoff of the bilinear transform.
IirCoefficients FirstOrder(double k, bool highpass) {
  const double norm = 1.0 / (1.0 + k);
  const double a1 = (k - 1.0) * norm;
  if (highpass) {
    return {{norm, -norm}, {1.0, a1}};
  }
  return {{k * norm, k * norm}, {1.0, a1}};
}

IirCoefficients SecondOrder(double k, double q, bool highpass) {
  const double norm = 1.0 / (1.0 + k / q + k * k);
  const double a1 = 2.0 * (k * k - 1.0) * norm;
  const double a2 = (1.0 - k / q + k * k) * norm;
  if (highpass) {
    return {{norm, -2.0 * norm, norm}, {1.0, a1, a2}};
  }
  const double b0 = k * k * norm;
  return {{b0, 2.0 * b0, b0}, {1.0, a1, a2}};
}

}  // namespace

std::vector<IirCoefficients> DesignButterworth(double cutoff, int order, bool highpass) {
  std::vector<IirCoefficients> sections;
  if (!(cutoff > 0.0 && cutoff < 0.5) || order < 1) {
    return sections;
  }
  const double k = std::tan(std::numbers::pi * cutoff);
  // Conjugate pole pair p of the prototype has quality 1 / (2 sin((2p + 1) pi / (2 order))).
  for (int pair = 0; pair < order / 2; ++pair) {
    const double q = 1.0 / (2.0 * std::sin((2 * pair + 1) * std::numbers::pi / (2.0 * order)));
    sections.push_back(SecondOrder(k, q, highpass));
  }
  if (order % 2 == 1) {
    sections.push_back(FirstOrder(k, highpass));
  }
  return sections;
}

}  // namespace DSP::detail
