#pragma once

// Butterworth IIR design, internal to the library.

#include <vector>

namespace DSP::detail {

// One section's coefficients: b (numerator) and a (denominator) of equal
// length order + 1, with a[0] = 1.
struct IirCoefficients {
  std::vector<double> b;
  std::vector<double> a;
};

// Butterworth low-pass or high-pass of the given order, cutoff (-3 dB) in
// cycles per sample, as a cascade of second-order sections (and one
// first-order section for an odd order). Textbook design: the analog
// prototype's poles, frequency prewarped, mapped by the bilinear transform.
// Empty when the cutoff is not inside (0, 0.5) or the order is below 1.
std::vector<IirCoefficients> DesignButterworth(double cutoff, int order, bool highpass);

}  // namespace DSP::detail
