#include "dsp/fir_design.h"

#include <cmath>
#include <numbers>

#include "dsp/arithmetic.h"
#include "dsp/convert.h"
#include "dsp/fir_sinc.h"
#include "dsp/vector.h"
#include "dsp/window.h"
#include "platform/assert/always_assert.h"

namespace DSP {
namespace {

constexpr double kPi = std::numbers::pi;

// Runs a 64f design into a temporary of len doubles and narrows each tap into
// taps. len below 1 stops at the temporary's checks (resize, element access).
template <typename Out, typename Design, typename Narrow>
void DesignThroughDouble(Out* taps, int len, Design design, Narrow narrow) {
  Vector<double> work;
  work.resize(len);
  design(&work[0]);
  if (taps) {
    for (int i = 0; i < len; ++i) {
      taps[i] = narrow(work.mem[i]);
    }
  }
}

constexpr auto kToFloat = [](double v) { return static_cast<float>(v); };

}  // namespace

void GetLowpassFIRTaps_64f(double* taps, int len, float cutoff, WinType winType, bool normalize) {
  if (!taps) {
    return;
  }
  // The condition text is reported as written; `len & 1 == 1` parses as
  // len & (1 == 1), which is the intended odd-length test.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
  ALWAYS_ASSERT("dsp_arm", len & 1 == 1);
#pragma GCC diagnostic pop
  ALWAYS_ASSERT("dsp_arm", winType == WinBlackman);
  // For odd lengths the sinc core's centre (len − 1) / 2 is len / 2.
  DesignWindowedSinc_64f(taps, len, cutoff, winType, normalize);
}

void GetLowpassFIRTaps_32f(float* taps, int len, float cutoff, WinType winType, bool normalize) {
  DesignThroughDouble(
      taps, len,
      [&](double* work) { GetLowpassFIRTaps_64f(work, len, cutoff, winType, normalize); },
      kToFloat);
}

void GetLowpassFIRTaps_32fc(Cplx32f* taps, int len, float cutoff, WinType winType,
                            bool normalize) {
  ALWAYS_ASSERT("dsp", cutoff < 0.5);
  DesignThroughDouble(
      taps, len,
      [&](double* work) { GetLowpassFIRTaps_64f(work, len, cutoff, winType, normalize); },
      [](double v) { return Cplx32f{static_cast<float>(v), 0.0f}; });
}

void GetHighpassFIRTaps_64f(double* taps, int len, float cutoff, WinType winType, bool normalize) {
  GetLowpassFIRTaps_64f(taps, len, cutoff, winType, normalize);
  if (!taps) {
    return;
  }
  for (int i = 1; i < len; i += 2) {
    taps[i] = -taps[i];
  }
}

void GetBandpassFIRTaps_64f(double* taps, int len, double fLow, double fHigh, WinType winType,
                            bool normalize) {
  GetLowpassFIRTaps_64f(taps, len, static_cast<float>((fHigh - fLow) * 0.5), winType, normalize);
  if (!taps) {
    return;
  }
  const double w0 = (fLow + fHigh) * 0.5 * 2.0 * kPi;
  for (int i = 0; i < len; ++i) {
    taps[i] *= 2.0 * std::cos(w0 * i);
  }
}

void GetBandpassFIRTaps_32f(float* taps, int len, float fLow, float fHigh, WinType winType,
                            bool normalize) {
  DesignThroughDouble(
      taps, len,
      [&](double* work) { GetBandpassFIRTaps_64f(work, len, fLow, fHigh, winType, normalize); },
      kToFloat);
}

void GetLowpassIIRTaps_32f(double, double, int, float*) {}

void GetHighpassIIRTaps_32f(double, double, int, float*) {}

}  // namespace DSP
