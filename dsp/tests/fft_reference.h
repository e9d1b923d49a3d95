#pragma once

// Double-precision references for the FFT and filter tests, shared by the
// tests of every FFT class.

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "dsp/types.h"
#include "platform/ne10/fftw_plan_cache.h"

namespace dsp_test {

using Complex = std::complex<double>;
using Signal = std::vector<Complex>;

// Uniform values in [-1, 1) in both parts, rounded to float so that the
// reference sees exactly what the single-precision code sees.
inline Signal RandomSignal(size_t n, unsigned seed, bool real = false) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  Signal x(n);
  for (auto& v : x) {
    const float re = value(rng);
    const float im = value(rng);
    v = {re, real ? 0.0f : im};
  }
  return x;
}

// DFT in double (FFTW, sign -1 forward, +1 inverse), never divided by N.
inline Signal ReferenceDft(const Signal& x, int sign) {
  Signal y(x.size());
  auto* in = reinterpret_cast<fftw_complex*>(const_cast<Complex*>(x.data()));
  auto* out = reinterpret_cast<fftw_complex*>(y.data());
  platform::fftw::UseThreadSafePlanners();  // tests of threaded code plan on several threads
  fftw_plan plan = fftw_plan_dft_1d(static_cast<int>(x.size()), in, out, sign,
                                    FFTW_ESTIMATE | FFTW_UNALIGNED);
  fftw_execute(plan);
  fftw_destroy_plan(plan);
  return y;
}

inline std::vector<Cplx32f> ToCplx32f(const Signal& x) {
  std::vector<Cplx32f> y(x.size());
  std::transform(x.begin(), x.end(), y.begin(), [](Complex v) {
    return Cplx32f{static_cast<float>(v.real()), static_cast<float>(v.imag())};
  });
  return y;
}

// Largest error a single-precision transform of N values in [-1, 1) may show
// against the double reference, for results multiplied by `scale` (1 for
// undivided transforms, 1/N for divided ones). Rounding errors of an FFT grow
// like log2(N) relative to the spectrum's RMS value sqrt(N); the factor leaves
// a wide margin over FFTW's observed error while catching any wrong bin,
// sign, scaling or ordering (each an error of order sqrt(N)).
inline double SinglePrecisionTolerance(size_t n, double scale) {
  const double logN = std::log2(static_cast<double>(std::max<size_t>(n, 2)));
  return 4e-7 * (1.0 + logN) * std::sqrt(static_cast<double>(n)) * scale + 1e-7 * scale;
}

}  // namespace dsp_test
