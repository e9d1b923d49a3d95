#pragma once

// The kq library's video processor (basic_video_proc.h) in double precision
// over its FFT and vector library.

#include "kq/engines/shared/basic_video_proc.h"
#include "kq/engines/shared/rbw_fft.h"
#include "platform_on_dsp/ipp/ipp_types.h"

namespace kq {

struct VideoPrecision64 {
  using Fft = FFT;
  using Sample = Ipp64fc;
  using Value = double;

  static int ZeroPad(const FFT& fft) { return fft.zeroPad; }
  static double Power(const Ipp64fc& s) { return s.re * s.re + s.im * s.im; }
  static void Conj(Ipp64fc* data, int n);
  static void Copy(const double* src, double* dst, int n);
  static void Add(const double* src, double* srcDst, int n);
  static void Sub(const double* a, const double* b, double* dst, int n);
  static void Scale(double factor, double* srcDst, int n);
  static void Min(const double* src, double* srcDst, int n);
  static void Max(const double* src, double* srcDst, int n);
  static void Zero(double* dst, int n);
  static void Ln(double* srcDst, int n);
  static constexpr double kTenLog10OfE = 4.342944819032518;
};

extern template class BasicVideoProc<VideoPrecision64>;

// A class of its own (not an alias): the engine base forward-declares it.
class VideoProc : public BasicVideoProc<VideoPrecision64> {
 public:
  using BasicVideoProc::BasicVideoProc;
};

}  // namespace kq
