#include "kq/arm/engines/shared/rbw_fft.h"

#include <cmath>
#include <vector>

#include "kq/core/support/vt_exception.h"
#include "kq/engines/shared/aligned_array.h"
#include "kq/engines/shared/bin_levels.h"
#include "platform/ne10/fftw_plan_cache.h"

namespace kqarm {
namespace {

constexpr float kHighestRbw = 210000.0f;

// The spectrum's vector calls in single precision (bin_levels.h).
struct RbwFftSpectrumCalls {
  static void Magnitude(const Complex32* src, float* dst, int n) { VTippsMagnitude_32fc(src, dst, n); }
  static void PowerSpectr(const Complex32* src, float* dst, int n) { VTippsPowerSpectr_32fc(src, dst, n); }
  static void LnInPlace(float* values, int n) { VTippsLn_32f(values, values, n); }
  static void MulCInPlace(float c, float* values, int n) { VTippsMulC_32f(values, c, values, n); }
};
constexpr double kLn2 = 0.6931471805599453;
constexpr int kLongestOrder = 30;

// The caller's block may sit anywhere, the work buffer is SIMD-aligned: each
// placement gets the shared in-place plan made for it (the aligned one
// measured, the other estimated), so no transform ever plans on the way.
fftwf_plan InPlacePlan(int n, bool aligned) {
  fftwf_plan plan = platform::fftw::SharedPlan({platform::fftw::Transform::kComplexForward, n, true, aligned});
  if (!plan) {
    throw kq::vt_exception("FFT plan could not be made");
  }
  return plan;
}

fftwf_complex* AsFftw(Complex32* p) { return reinterpret_cast<fftwf_complex*>(p); }

}  // namespace

struct FFT::Buffers {
  explicit Buffers(int n)
      : window(n), work(n), alignedPlan(InPlacePlan(n, true)), unalignedPlan(InPlacePlan(n, false)) {}

  kq::AlignedArray<Complex32> window;  // each value (t, t), t the low-pass tap
  kq::AlignedArray<Complex32> work;
  fftwf_plan alignedPlan;    // owned by the plan cache
  fftwf_plan unalignedPlan;  // owned by the plan cache
};

FFT::FFT(float rbw, float sampleRate, int outputUnits, bool conjugateInput) : units(outputUnits) {
  if (rbw >= kHighestRbw) {
    return;
  }
  conjugate = conjugateInput;
  // The quotient in float, as the sizes the calibration was measured with
  // were; only the logarithm in double.
  const float windowsPerBlock = sampleRate / (rbw / 3.1f);
  const double exactOrder = std::ceil(std::log(static_cast<double>(windowsPerBlock)) / kLn2);
  if (!(exactOrder >= 1.0 && exactOrder <= kLongestOrder)) {
    throw kq::vt_exception("FFT length out of range");
  }
  order = static_cast<int>(exactOrder);
  fftSize = 1 << order;
  cutoff = static_cast<float>(static_cast<double>(rbw) * 0.625 * fftSize / sampleRate);

  const int n = fftSize;
  buffers_ = std::make_unique<Buffers>(n);
  std::vector<float> taps(n);
  VTippsFIRGenLowpass_32f(cutoff / static_cast<float>(n), taps.data(), n);
  for (int i = 0; i < n; ++i) {
    buffers_->window[i] = {taps[i], taps[i]};
    buffers_->work[i] = {};
  }
}

FFT::~FFT() = default;

void FFT::PainfullySlowFFT(Complex32* data) {
  if (fftSize == 1) {
    return;
  }
  const bool aligned = platform::fftw::IsSimdAligned(data);
  fftwf_execute_dft(aligned ? buffers_->alignedPlan : buffers_->unalignedPlan, AsFftw(data), AsFftw(data));
}

void FFT::WindowAndTransform(Complex32* in) {
  if (conjugate) {
    VTippsConj_32fc(in, in, fftSize);
  }
  Complex32* work = buffers_->work.get();
  VTippsMul_32fc(in, buffers_->window.get(), work, fftSize);
  fftwf_execute_dft(buffers_->alignedPlan, AsFftw(work), AsFftw(work));
}

void FFT::ComputeFFT(Complex32* in, float* out) {
  if (fftSize == 1) {
    return;
  }
  const int n = fftSize;
  WindowAndTransform(in);
  kq::BinLevelsNegativeFirst<RbwFftSpectrumCalls>(buffers_->work.get(), out, n, units == kMagnitude, units == kDb);
  if (conjugate) {
    VTippsConj_32fc(in, in, n);
  }
}

void FFT::MinimumFFT(Complex32* in, Complex32* out) {
  if (fftSize == 1) {
    return;
  }
  const int half = fftSize / 2;
  WindowAndTransform(in);
  VTippsCopy_32fc(buffers_->work.get() + half, out, half);
  VTippsCopy_32fc(buffers_->work.get(), out + half, half);
  if (conjugate) {
    VTippsConj_32fc(in, in, fftSize);
  }
}

}  // namespace kqarm
