/*
 * Transforms, filters, shifts and measures blocks of samples in arrays that the callers own.
 * TallySmallFFTPower builds on FFT, windowing each segment with BuildWindow and WindowData first.
 * DesignBandPass serves both forms of the band-pass: BandPassFilter runs a whole block through
 * RecursiveFilter, while PrepIIRBPF stores the coefficients that RecursiveFilterCONT applies to
 * one sample per call. That streaming pair shares the global state below, so PrepIIRBPF has to run
 * first.
 */
#include "panel/core/my_fft.h"

#include <array>
#include <cstdint>
#include <cmath>
#include <memory>
#include <numbers>

#include "dsp/fft.h"
#include "dsp/vector.h"

namespace panel {

double g_iir_a0 = 0.0, g_iir_a1 = 0.0, g_iir_a2 = 0.0, g_iir_b1 = 0.0, g_iir_b2 = 0.0;
// xn0 is the newest input and yn1 the newest output. They last from call to call, and PrepIIRBPF
// does not reset them.
double g_iir_xn0 = 0.0, g_iir_xn1 = 0.0, g_iir_xn2 = 0.0, g_iir_yn1 = 0.0, g_iir_yn2 = 0.0;

namespace {

// The windows' and the sinc's value of pi.
constexpr double kWindowPi = 3.14159265359;
constexpr int kMaxOrder = 20;

// One transform object and its interleaved work block per length and
// thread: made on a thread's first use of the length, then only executed.
struct Transform {
  explicit Transform(int order) : fft(order) { work.resize(int64_t{1} << order); }
  DSP::FFT_64fc fft;
  DSP::Vector<Cplx64f> work;
};

// order indexes the array directly and must lie between 0 and kMaxOrder. Slots are filled once and
// never replaced, so the reference holds until the thread ends; being per thread, the work block
// needs no lock.
Transform& TransformOf(int order) {
  thread_local std::array<std::unique_ptr<Transform>, kMaxOrder + 1> transforms;
  auto& slot = transforms[static_cast<std::size_t>(order)];
  if (!slot) slot = std::make_unique<Transform>(order);
  return *slot;
}

struct BandPass {
  double a0, a1, a2, b1, b2;
};

// The filter is 1 minus a notch at f, so its gain at the centre is exactly 1. K sets the notch's
// gain at DC to 1, which makes the band-pass reject a constant offset completely. f must not be a
// whole number, as 2 - 2c would then be zero.
BandPass DesignBandPass(double f, double r) {
  const double c = std::cos(2.0 * std::numbers::pi * f);
  const double K = (1.0 - 2.0 * r * c + r * r) / (2.0 - 2.0 * c);
  return {1.0 - K, 2.0 * (K - r) * c, r * r - K, 2.0 * r * c, -r * r};
}

}  // namespace

void FFT(int n, bool inverse, const double* inRe, const double* inIm, double* outRe, double* outIm) {
  int order = 0;
  while ((1 << order) < n && order < kMaxOrder) ++order;
  Transform& t = TransformOf(order);
  Cplx64f* work = t.work.mem;
  for (int i = 0; i < n; ++i) work[i] = {inRe[i], inIm[i]};
  if (inverse) {
    t.fft.InvFFT(work, work);
  } else {
    t.fft.FwdFFT(work, work);
  }
  const double scale = inverse ? 1.0 : 1.0 / n;
  for (int i = 0; i < n; ++i) {
    outRe[i] = work[i].re * scale;
    outIm[i] = work[i].im * scale;
  }
}

void BuildWindow(int type, int n, double* w) {
  for (int i = 0; i < n; ++i) {
    const double x = n > 1 ? kWindowPi * i / (n - 1) : 0.0;
    if (type == 0) {
      w[i] = 1.0 - 1.93 * std::cos(2 * x) + 1.29 * std::cos(4 * x) - 0.388 * std::cos(6 * x) +
             0.032 * std::cos(8 * x);
    } else if (type == 1) {
      w[i] = 0.355768 - 0.487396 * std::cos(2 * x) + 0.144232 * std::cos(4 * x) - 0.012604 * std::cos(6 * x);
    }
  }
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += w[i];
  if (sum == 0.0) return;
  // A mean of 1 keeps the amplitude of a tone centred on a bin, because the forward FFT divides by
  // n.
  const double scale = n / sum;
  for (int i = 0; i < n; ++i) w[i] *= scale;
}

void WindowData(int n, double* re, double* im, const double* w) {
  for (int i = 0; i < n; ++i) {
    re[i] *= w[i];
    im[i] *= w[i];
  }
}

void BuildWindowedSinc(double cutoff, int taps, double* h) {
  const int M = taps - 1;
  const int c = (taps - 1) / 2;
  double sum = 0.0;
  for (int i = 0; i < taps; ++i) {
    const int d = i - c;
    // At d = 0 the quotient is replaced by its limit; the common factor 1/pi is left out, since
    // dividing by the sum at the end cancels it.
    h[i] = d == 0 ? 2 * kWindowPi * cutoff : std::sin(2 * kWindowPi * cutoff * d) / d;
    if (M > 0) h[i] *= 0.42 - 0.5 * std::cos(2 * kWindowPi * i / M) + 0.08 * std::cos(4 * kWindowPi * i / M);
    sum += h[i];
  }
  for (int i = 0; i < taps; ++i) h[i] /= sum;
}

void LowPassAudioData(int n, int taps, double* x, const double* h) {
  // Runs from the end down so that the samples before i are still unfiltered when they are read.
  // With 255 taps, output i is centred on input i - 128.
  for (int i = n - 1; i >= taps + 1; --i) {
    double acc = 0.0;
    for (int k = 0; k < taps; ++k) acc += x[i - taps + k] * h[k];
    x[i] = acc;
  }
}

// The first two samples stay as they are and stand in for past outputs as well as past inputs, so
// a start-up transient follows.
void RecursiveFilter(double a0, double a1, double a2, double b1, double b2, int n, double* x) {
  if (n < 3) return;
  double x1 = x[1];  // unfiltered inputs one and two samples back
  double x2 = x[0];
  for (int i = 2; i < n; ++i) {
    const double in = x[i];
    x[i] = a0 * in + a1 * x1 + a2 * x2 + b1 * x[i - 1] + b2 * x[i - 2];
    x2 = x1;
    x1 = in;
  }
}

void PrepIIRBPF(double centre, double r) {
  const BandPass c = DesignBandPass(centre, r);
  g_iir_a0 = c.a0;
  g_iir_a1 = c.a1;
  g_iir_a2 = c.a2;
  g_iir_b1 = c.b1;
  g_iir_b2 = c.b2;
}

void BandPassFilter(double centre, int n, double* x, double r) {
  const BandPass c = DesignBandPass(centre, r);
  RecursiveFilter(c.a0, c.a1, c.a2, c.b1, c.b2, n, x);
}

// Same recurrence as RecursiveFilter, but the history lives in the globals, so a stream can be fed
// in pieces of any length without a seam.
double RecursiveFilterCONT(double x) {
  g_iir_xn2 = g_iir_xn1;
  g_iir_xn1 = g_iir_xn0;
  g_iir_xn0 = x;
  const double y = g_iir_a0 * g_iir_xn0 + g_iir_a1 * g_iir_xn1 + g_iir_a2 * g_iir_xn2 + g_iir_b1 * g_iir_yn1 +
                   g_iir_b2 * g_iir_yn2;
  g_iir_yn2 = g_iir_yn1;
  g_iir_yn1 = y;
  return y;
}

void FreqOffsetTheData(int n, double step, const double* inRe, const double* inIm, double* outRe, double* outIm) {
  for (int i = 0; i < n; ++i) {
    // The phase from the index rather than by accumulation: no drift over
    // long captures.
    const double phi = step * i;
    const double c = std::cos(phi);
    const double s = std::sin(phi);
    // Both parts are read before either is written, which is what allows the output arrays to be
    // the input arrays.
    const double re = inRe[i];
    const double im = inIm[i];
    outRe[i] = re * c + im * s;
    outIm[i] = im * c - re * s;
  }
}

// Mode 3 reads a neighbour on each side, so i must be neither the first nor the last bin.
double GetPower(int i, int mode, const double* re, const double* im) {
  auto p = [&](int k) { return re[k] * re[k] + im[k] * im[k]; };
  return mode == 3 ? p(i - 1) + p(i) + p(i + 1) : p(i);
}

double TallyRawPower(const int* I, const int* Q, double scale) {
  double sum = 0.0;
  for (int k = 0; k < 256; ++k) {
    // The squares are formed in int: samples must stay within 46340 either way, which 16-bit
    // values do.
    sum += static_cast<double>(I[k] * I[k]) + static_cast<double>(Q[k] * Q[k]);
  }
  return sum * scale * scale / 256.0;
}

void TallySmallFFTPower(const int* I, const int* Q, int n, int count, double* out) {
  constexpr int kMaxLength = 256;
  const int L = 2 * n;
  double w[kMaxLength];
  double re[kMaxLength];
  double im[kMaxLength];
  double fre[kMaxLength];
  double fim[kMaxLength];
  for (int i = 0; i < n; ++i) out[i] = 0.0;
  BuildWindow(0, L, w);
  for (int s = 0; s < count; ++s) {
    // The input must hold (count - 1) * (n / 4) + 2n samples: n = 128 and count = 3 read 2 * 32 +
    // 256 = 320.
    const int start = s * (n / 4);
    for (int k = 0; k < L; ++k) {
      re[k] = I[start + k] * kSampleScale;
      im[k] = Q[start + k] * kSampleScale;
    }
    WindowData(L, re, im, w);
    FFT(L, false, re, im, fre, fim);
    for (int i = 0; i < n / 2; ++i) out[i] += fre[i] * fre[i] + fim[i] * fim[i];
    // The upper half of the FFT holds the negative frequencies. For n = 128 the output takes bins
    // 0 to 63 and then 192 to 255; the 128 bins between them are dropped.
    for (int i = n / 2; i < n; ++i) out[i] += fre[i + n] * fre[i + n] + fim[i + n] * fim[i + n];
  }
  for (int i = 0; i < n; ++i) out[i] /= count;
}

double GetCounterFreq(const double* re, const double* im, int n, bool add, double reference, double rate) {
  if (n < 2) return reference;
  double previous = std::atan2(im[0], re[0]);
  double sum = 0.0;
  for (int i = 1; i < n; ++i) {
    const double p = std::atan2(im[i], re[i]);
    // Falling phase counts as positive. The wrap below limits each step to half a turn, so
    // frequencies beyond rate / 2 fold back. A fall of a quarter turn per sample at a rate of 1000
    // gives 250 Hz.
    double d = previous - p;
    if (d > std::numbers::pi) d -= 2 * std::numbers::pi;
    if (d < -std::numbers::pi) d += 2 * std::numbers::pi;
    sum += d * rate / (2 * std::numbers::pi);
    previous = p;
  }
  const double mean = sum / (n - 1);
  return add ? reference + mean : reference - mean;
}

}  // namespace panel
