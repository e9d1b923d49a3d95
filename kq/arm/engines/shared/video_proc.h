#pragma once

// The ARM build's video processor: the kq video processing
// (kq/engines/shared/basic_video_proc.h: frames an eighth of a window apart,
// runs averaged by the video ratio, minimum and maximum or mean detector, dB
// at the end) in single precision over the ARM build's FFT and primitives.
//
//   VideoProc(FFT* fft, int detector, double videoRatio, int blockLength, bool skip256);
//   void Process(Complex32* block, float* outMin, float* outMax, bool conjugate);
//   int blockLength;  and the other public plan fields of the kq VideoProc.

#include "kq/arm/engines/shared/rbw_fft.h"
#include "kq/arm/engines/shared/vt_ipps.h"
#include "kq/engines/shared/basic_video_proc.h"

namespace kqarm {

struct VideoPrecision32 {
  using Fft = FFT;
  using Sample = Complex32;
  using Value = float;

  // This build's windows fill the whole transform.
  static int ZeroPad(const FFT&) { return 0; }
  static float Power(const Complex32& s) { return s.real() * s.real() + s.imag() * s.imag(); }
  static void Conj(Complex32* data, int n) { VTippsConj_32fc(data, data, n); }
  static void Copy(const float* src, float* dst, int n) { VTippsCopy_32f(src, dst, n); }
  static void Add(const float* src, float* srcDst, int n) { VTippsAdd_32f(src, srcDst, srcDst, n); }
  static void Sub(const float* a, const float* b, float* dst, int n) { VTippsSub_32f(a, b, dst, n); }
  static void Scale(float factor, float* srcDst, int n) { VTippsMulC_32f(srcDst, factor, srcDst, n); }
  static void Min(const float* src, float* srcDst, int n) { VTippsMinEvery_32f(src, srcDst, srcDst, n); }
  static void Max(const float* src, float* srcDst, int n) { VTippsMaxEvery_32f(src, srcDst, srcDst, n); }
  static void Zero(float* dst, int n) { VTippsZero_32f(dst, n); }
  static void Ln(float* srcDst, int n) { VTippsLn_32f(srcDst, srcDst, n); }
  static constexpr float kTenLog10OfE = 4.3429446f;
};

}  // namespace kqarm

namespace kq {
extern template class BasicVideoProc<kqarm::VideoPrecision32>;
}  // namespace kq

namespace kqarm {

// A class of its own (not an alias): the engine base forward-declares it.
class VideoProc : public kq::BasicVideoProc<VideoPrecision32> {
 public:
  using BasicVideoProc::BasicVideoProc;
};

}  // namespace kqarm
