#pragma once

// The IF correction filter of the zr and yq analyzers: the complex taps of two
// real FIR filters that the unit's FPGA runs on its I and Q samples (real
// parts: the I filter, imaginary parts: the Q filter), designed in the
// frequency domain from the I/Q imbalance the factory measured at a few IF
// points of one LO step: the I/Q power ratio (linear), the I/Q phase
// (radians) and the amplitude response (dB).
//
// The design starts from a unit impulse at the centre tap, transforms it
// (real transform of Taps + 1 points, divided by N), splits the I/Q power
// ratio between the two filters (I divided, Q multiplied by its square root),
// turns them half the phase each in opposite directions, transforms back,
// and tapers the taps with a Hamming window. Bin k (k >= 1) takes IF point
// min(k - 1, n - 1); the DC bin takes the ratio from the slope of the first
// two points. Factory calibrations were computed against exactly this
// prototype and these steps, so neither may change.
//
// The libraries differ in the number of taps (zr 63, yq 31) and in how the
// amplitude response of the bins above DC enters (zr applies it, yq divides by
// it; both apply it at DC).
//
// All of it runs on the configuring thread; nothing here keeps state.

#include <algorithm>
#include <bit>
#include <cmath>

#include "dsp/fft.h"
#include "dsp/types.h"
#include "dsp/window.h"

namespace instrument {

enum class IFBinAmplitude { kApply, kDivide };

template <int NumTaps>
struct IFCorrectionFir {
  static constexpr int kTaps = NumTaps;
  static constexpr int kCentre = NumTaps / 2;
  static constexpr int kFFTSize = NumTaps + 1;
  static constexpr int kFFTOrder = std::countr_zero(static_cast<unsigned>(kFFTSize));
  static constexpr int kBins = kFFTSize / 2;
  static_assert(std::has_single_bit(static_cast<unsigned>(kFFTSize)) && kFFTSize >= 4);

  // Writes kTaps taps designed from the first n (>= 2 for the DC slope) IF
  // points. Values that make no filter (a power-ratio slope or ratio of 0 or
  // less, an amplitude beyond the float range) give taps that are not finite.
  static void Design(const float* ratio, const float* phase, const float* ampDb, int n, IFBinAmplitude rule,
                     Cplx32f* taps) {
    double prototype[kFFTSize] = {};
    prototype[kCentre] = 1.0;
    DSP::DirectFFT_64f fft(kFFTOrder);
    Cplx64f i[kBins];
    Cplx64f q[kBins];
    fft.FwdFFT(prototype, i);
    std::copy(i, i + kBins, q);

    // Bin 0 holds DC in its real part and Nyquist in its imaginary part; only
    // DC is corrected.
    const float dc = std::sqrt(2.0f * ratio[0] - ratio[1]);
    const double dcAmplitude = Amplitude(ampDb[0]);
    i[0].re = i[0].re / dc * dcAmplitude;
    q[0].re = q[0].re * dc * dcAmplitude;

    for (int k = 1; k < kBins; ++k) {
      const int point = std::min(k - 1, n - 1);
      const double amplitude =
          rule == IFBinAmplitude::kApply ? Amplitude(ampDb[point]) : 1.0 / Amplitude(ampDb[point]);
      const float split = std::sqrt(ratio[point]);
      i[k] = Rotate(Scale(i[k], amplitude / split), -phase[point] / 2.0f);
      q[k] = Rotate(Scale(q[k], amplitude * split), phase[point] / 2.0f);
    }

    double iTaps[kFFTSize];
    double qTaps[kFFTSize];
    fft.InvFFT(i, iTaps);
    fft.InvFFT(q, qTaps);
    double window[kTaps];
    DSP::GetHammingWindow(window, kTaps);
    for (int t = 0; t < kTaps; ++t) {
      taps[t] = {static_cast<float>(iTaps[t] * window[t]), static_cast<float>(qTaps[t] * window[t])};
    }
  }

  // Divides all taps by the larger of the centre tap's two parts.
  static void ScaleToCentre(Cplx32f* taps) {
    const float c = std::max(taps[kCentre].re, taps[kCentre].im);
    for (int t = 0; t < kTaps; ++t) taps[t] = {taps[t].re / c, taps[t].im / c};
  }

  // Complex sum of the taps, in float.
  static Cplx32f Sum(const Cplx32f* taps) {
    Cplx32f sum{0.0f, 0.0f};
    for (int t = 0; t < kTaps; ++t) {
      sum.re += taps[t].re;
      sum.im += taps[t].im;
    }
    return sum;
  }

  static bool AllFinite(const Cplx32f* taps) {
    return std::all_of(taps, taps + kTaps,
                       [](const Cplx32f& t) { return std::isfinite(t.re) && std::isfinite(t.im); });
  }

  // The filter that passes both channels unchanged: 1 at the centre of each.
  static void PassThrough(Cplx32f* taps) {
    std::fill(taps, taps + kTaps, Cplx32f{0.0f, 0.0f});
    taps[kCentre] = {1.0f, 1.0f};
  }

 private:
  // Voltage factor of a level in dB.
  static double Amplitude(float db) { return std::sqrt(std::pow(10.0, db / 10.0)); }

  static Cplx64f Scale(Cplx64f v, double s) { return {v.re * s, v.im * s}; }

  static Cplx64f Rotate(Cplx64f v, float angle) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return {v.re * c - v.im * s, v.re * s + v.im * c};
  }
};

}  // namespace instrument
