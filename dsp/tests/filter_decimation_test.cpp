// The zr and yq engines' software decimation filters are real low-pass
// filters: the designer they call gives the normalised windowed sinc (not a
// unit impulse) and the complex FIR object filters with it.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "dsp/filter_fir.h"
#include "dsp/fir_design.h"
#include "dsp/tone.h"

namespace {

double ToneGainDb(DSP::FIR_32fc& fir, int taps, double freq) {
  const int n = taps + 512;
  std::vector<Cplx32f> tone(static_cast<size_t>(n));
  double phase = 0.0;
  amToneGen_32fc(tone.data(), freq, 1.0, &phase, n);
  fir.Flush();
  fir.Filter(tone.data(), tone.data(), n);
  const Cplx32f last = tone.back();
  return 20.0 * std::log10(std::abs(std::complex<double>(last.re, last.im)));
}

TEST(ZrFilterTest, DecimationFilterOfTheIqEnginesStopsWhatWouldAlias) {
  constexpr int kTaps = 2049;
  const int factor = 8;
  std::vector<Cplx32f> taps(kTaps);
  DSP::GetLowpassFIRTaps_32fc(taps.data(), kTaps, 0.45f / factor, DSP::WinBlackman, true);
  DSP::FIR_32fc fir(taps.data(), kTaps);
  EXPECT_EQ(fir.FilterDelay(), kTaps / 2);
  EXPECT_NEAR(ToneGainDb(fir, kTaps, 0.0), 0.0, 0.1);
  EXPECT_NEAR(ToneGainDb(fir, kTaps, 0.04), 0.0, 0.1);
  // Above the new Nyquist frequency (1 / 16 cycles per input sample).
  EXPECT_LT(ToneGainDb(fir, kTaps, 0.07), -60.0);
  EXPECT_LT(ToneGainDb(fir, kTaps, -0.3), -60.0);
}

}  // namespace
