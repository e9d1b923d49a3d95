/*
 * Turns decibel traces into linear amplitudes by scaling in place and taking one exponential, and
 * reduces an I/Q block to a single decibel figure.
 */
#include "dsp/level.h"

#include <cmath>

#include "dsp/arithmetic.h"
#include "dsp/elementary.h"

namespace DSP {
namespace {

// ln(10) / 20: exp(x × this) = 10^(x / 20).
constexpr float kDecibelToNeper = 0.115129255f;
// 20 × log10(223.6): 0 dBm (1 mW) in 50 ohms is 223.6 mV RMS.
constexpr float kDbmToDbMillivolt = 46.9897f;

}  // namespace

void DBCalToLin_32f(float* buf, int len) {
  MulC_32f_I(kDecibelToNeper, buf, len);
  Exp_32f_I(buf, len);
}

void DBMtoMV(float* buf, int len) {
  // The offset goes in while values are still logarithmic: 0 becomes 46.9897, then about 5.41,
  // then 223.6.
  AddC_32f(buf, kDbmToDbMillivolt, buf, len);
  MulC_32f(buf, kDecibelToNeper, buf, len);
  Exp_32f(buf, buf, len);
}

double GetIQAveragePower(const Cplx32f* src, int len) {
  double sum = 0.0;
  if (src) {
    for (int i = 0; i < len; ++i) {
      sum += src[i].re * src[i].re + src[i].im * src[i].im;
    }
  }
  return 10.0 * std::log10(sum);
}

}  // namespace DSP
