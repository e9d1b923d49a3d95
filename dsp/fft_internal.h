#pragma once

// Pieces shared by the FFT classes of the core and of the build variants; not
// part of the public interface.

#include <memory>

#include "dsp/types.h"
#include "platform/ne10/fftw_transforms.h"
#include "platform/ne10/ne10_fft.h"

namespace DSP::detail {

// N = 2^order; an order outside 0 .. 30 stops the program.
int FftLength(int order);

struct ComplexPlanDeleter {
  void operator()(ne10_fft_cfg_float32_t cfg) const { ne10_fft_destroy_c2c_float32(cfg); }
};
using ComplexPlan = std::unique_ptr<ne10_fft_state_float32_t, ComplexPlanDeleter>;

// Plans for n points; a plan that cannot be made (out of memory) stops the
// program, because a transform object without one would silently write
// nothing on every block.
ComplexPlan MakeComplexPlan(int n);

// The Ne10 layer's and FFTW's complex types are laid out as Cplx32f.
inline ne10_fft_cpx_float32_t* AsNe10(Cplx32f* p) {
  return reinterpret_cast<ne10_fft_cpx_float32_t*>(p);
}
inline fftwf_complex* AsFftw(Cplx32f* p) { return reinterpret_cast<fftwf_complex*>(p); }

// A transform of the object's own work vectors (DSP::Vector, always
// SIMD-aligned) in one placement; a plan that cannot be made stops the
// program. Not divided by N.
class WorkPlan {
 public:
  void Plan(int n, platform::fftw::Transform direction, bool inPlace);
  void Execute(Cplx32f* in, Cplx32f* out) const { transform_.Execute(AsFftw(in), AsFftw(out)); }

 private:
  platform::fftw::AlignedComplexTransform transform_;
};

// Direct real inverse of a packed half spectrum of n points, in double, not
// divided by n: O(n^2) sines and cosines.
void PackedRealInverseDft_64f(const Cplx64f* in, double* out, int n);

}  // namespace DSP::detail

namespace DSP::detail {

// Multiplies n complex values by a real factor; n may reach 2^30, whose 2n
// scalars do not fit the primitives' int length.
void ScaleComplex(float value, Cplx32f* data, int n);

// Entries of the packed half spectrum of n real points: n / 2, but 1 for n = 1.
inline int PackedEntries(int n) { return n > 1 ? n / 2 : 1; }

}  // namespace DSP::detail
