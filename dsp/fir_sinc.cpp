#include "dsp/fir_sinc.h"

#include <cmath>
#include <numbers>

#include "dsp/arithmetic.h"
#include "dsp/vector.h"
#include "dsp/window.h"
#include "platform/assert/always_assert.h"

namespace DSP {

void DesignWindowedSinc_64f(double* taps, int len, double cutoff, WinType window, bool normalize) {
  if (!taps) {
    return;
  }
  if (window != WinBlackman && window != WinHamming && window != WinNone) {
    ALWAYS_ASSERT("dsp_fir_sinc", false);
  }
  // Sized first, so that a negative length stops at the buffer's assertion
  // before anything is written.
  Vector<double> w;
  if (window != WinNone) {
    w.resize(len);
  }
  // len × 0.5 − 0.5 is exact in double, and equals len / 2 for odd lengths.
  const double centre = len * 0.5 - 0.5;
  const double twoCutoff = 2.0 * cutoff;
  for (int k = 0; k < len; ++k) {
    const double x = twoCutoff * std::numbers::pi * (k - centre);
    taps[k] = x == 0.0 ? 1.0 : std::sin(x) / x;
  }
  if (window == WinBlackman) {
    GetBlackmanWindow(w.mem, len);
    Mul_64f(w.mem, taps, taps, len);
  } else if (window == WinHamming) {
    GetHammingWindow(w.mem, len);
    Mul_64f(w.mem, taps, taps, len);
  }
  if (normalize) {
    double sum = 0.0;
    for (int k = 0; k < len; ++k) {
      sum += taps[k];
    }
    for (int k = 0; k < len; ++k) {
      taps[k] /= sum;
    }
  }
}

}  // namespace DSP
