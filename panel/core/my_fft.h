#pragma once

// The panel's signal-processing helpers: FFT, windows, filters, frequency
// shift and power tallies on separate real and imaginary arrays of doubles
// (or on the link's 32-bit integer samples). Callers own every array and
// guarantee the lengths; nothing here reports errors. All are reentrant
// except the streaming band-pass filter (PrepIIRBPF, RecursiveFilterCONT),
// whose one state block serves one user at a time.

namespace panel {

// Full-scale factor of a 16-bit sample.
constexpr double kSampleScale = 3.0517578125e-05;

// Complex FFT of n points (a power of two, at most 2^20); the forward
// transform (kernel e^-j) is divided by n, the inverse is not. Out of place;
// the inputs are preserved.
void FFT(int n, bool inverse, const double* inRe, const double* inIm, double* outRe, double* outIm);
// 0 flat-top, 1 Nuttall, scaled to a mean of 1; another type only rescales
// what w holds.
void BuildWindow(int type, int n, double* w);
void WindowData(int n, double* re, double* im, const double* w);
// Blackman-windowed sinc low-pass, cut-off in cycles per sample, unit DC gain.
void BuildWindowedSinc(double cutoff, int taps, double* h);
// Causal FIR in place: output i from the taps samples before i; the first
// taps + 1 samples stay as they were.
void LowPassAudioData(int n, int taps, double* x, const double* h);
// y[i] = a0 x[i] + a1 x[i-1] + a2 x[i-2] + b1 y[i-1] + b2 y[i-2] in place
// from i = 2.
void RecursiveFilter(double a0, double a1, double a2, double b1, double b2, int n, double* x);
// Two-pole band-pass at centre (cycles per sample) with pole radius r: the
// streaming filter's coefficients (its history carries on).
void PrepIIRBPF(double centre, double r);
void BandPassFilter(double centre, int n, double* x, double r);
double RecursiveFilterCONT(double x);
// Multiplies by e^(-j phi), phi growing by step per sample; out may be in.
void FreqOffsetTheData(int n, double step, const double* inRe, const double* inIm, double* outRe, double* outIm);
// |X[i]|^2, or in mode 3 the sum over bins i-1 .. i+1.
double GetPower(int i, int mode, const double* re, const double* im);
// Mean power of 256 samples times scale^2.
double TallyRawPower(const int* I, const int* Q, double scale);
// Averaged flat-top spectrum of count segments of 2n samples (n at most 128)
// starting n/4 apart; out: the n/2 bins from the centre up, then the n/2
// below it in rising order.
void TallySmallFFTPower(const int* I, const int* Q, int n, int count, double* out);
// Mean frequency (Hz) from the phase steps, added to or taken from reference.
double GetCounterFreq(const double* re, const double* im, int n, bool add, double reference, double rate);

// The streaming filter's state (coefficients and history).
extern double g_iir_a0, g_iir_a1, g_iir_a2, g_iir_b1, g_iir_b2;
extern double g_iir_xn0, g_iir_xn1, g_iir_xn2, g_iir_yn1, g_iir_yn2;

}  // namespace panel
