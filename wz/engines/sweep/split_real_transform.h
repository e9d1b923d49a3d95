#pragma once

// SplitRealTransform: the windowed real transform of a frame of N 16-bit
// samples, computed as two transforms of N/2 points, one of the even and one
// of the odd samples, joined by one butterfly pass:
//   X[k] = E[k] + e^(-j 2 pi k / N) O[k].
// Two threads can compute the halves at once, and each half is the library's
// real transform (a complex one of N/4 points), whose plans are measured
// (fftw_plan_cache.h) for frames up to four times the longest measured
// length. Each thread then joins its share of the bins (dsp/join_halves.h).
//
// Threads: TransformHalf(0, ...) and TransformHalf(1, ...) may run at the
// same time on two threads; Join must start after both have returned (the
// caller orders them, by a semaphore or by running them in turn). Nothing
// here allocates after construction.
//
// Results equal the whole transform's up to float rounding.

#include <cstdint>
#include <memory>

#include "dsp/fft.h"
#include "dsp/types.h"
#include "dsp/vector.h"

namespace wz {

class SplitRealTransform {
 public:
  // `window`: the n values that multiply the samples (any scale). n is a
  // power of two, at least 4. Throws std::bad_alloc when it is not, or when a
  // buffer cannot be had.
  SplitRealTransform(const float* window, int n);
  SplitRealTransform(const SplitRealTransform&) = delete;
  SplitRealTransform& operator=(const SplitRealTransform&) = delete;

  // Windows and transforms the even (half 0) or odd (half 1) samples of the
  // n-sample frame at `frame`, read at full scale 1 (x × 2^-15) as
  // DSP::ConvertWindowed_16s32f reads the whole frame.
  void TransformHalf(int half, const int16_t* frame);

  // Bins first .. first + count - 1 of the whole transform into the same
  // positions of `spectrum` (n/2 + 1 values); 0 <= first and first + count
  // <= n/2 + 1. Two threads may join disjoint ranges at once.
  void Join(Cplx32f* spectrum, int first, int count) const;

  // Bin n/2 of the whole transform (real): the Nyquist term, which the
  // packed half spectrum's readers need whatever range they join.
  float Nyquist() const { return spectrum_[0].mem[0].re - spectrum_[1].mem[0].re; }

 private:
  int n_;
  int quarter_;                          // n/4: the halves' spectra are bins 0 .. n/4
  DSP::Vector<float> window_[2];         // the window's even and odd values
  // The halves' windowed samples, transformed in place into E and O, bins
  // 0 .. n/4.
  DSP::Vector<Cplx32f> spectrum_[2];
  DSP::Vector<Cplx32f> twiddle_;         // e^(-j 2 pi k / n), k = 0 .. n/4
  std::unique_ptr<DSP::FFT_32f> fft_;    // n/2 points
};

}  // namespace wz
