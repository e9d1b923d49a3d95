#pragma once

// Fixed-length FFT objects. Each gets its plans in its constructor (the only
// step that allocates or plans): the process's shared FFTW plans of its length
// (platform/ne10/fftw_plan_cache.h), measured the first time the process (or,
// with a wisdom store, the user) needs that length, which can take seconds for
// long transforms; later objects of the length find them at once. The
// transforms allocate nothing, take no lock and may run on any thread, one
// call per object at a time. Objects are not copyable.
//
// Convention: forward X[k] = sum x[n] e^(-j 2 pi n k / N), inverse
// x[n] = sum X[k] e^(+j 2 pi n k / N); which of them is divided by N is part
// of each engine's arithmetic and is stated per member. N = 2^order with
// 0 <= order <= 30; an order outside that range, or plans that cannot be made,
// stop the program with an assertion.
//
// Packed half spectrum (output of the real forward transforms, input of
// FFT_64f::InvFFT and ConjPerm_32fc), N/2 complex entries for N real samples:
// entry 0 = (X[0], X[N/2]) (both real), entry k = X[k] for 1 <= k < N/2.
// For N < 4 only entry 0 exists (N = 1: (X[0], X[0])).
//
// The zr and yq libraries' transforms scale and compute otherwise than the
// rest's: they are classes of their own (DividedFwdFFT_32fc, DirectFFT_64f),
// so that each call site names the contract it relies on.

#include <memory>

#include "dsp/types.h"

namespace DSP {

// Complex single-precision transform. FwdFFT: never divided by N, whatever
// the scaling. InvFFT: divided by N for FFTScaleInverse (and any value other
// than FFTScaleForward and FFTScaleNone), undivided otherwise. in may equal
// out (in place); otherwise in is preserved and the arrays must not overlap.
class FFT_32fc {
 public:
  FFT_32fc(int order, FFTScaling scaling);
  ~FFT_32fc();
  FFT_32fc(const FFT_32fc&) = delete;
  FFT_32fc& operator=(const FFT_32fc&) = delete;

  void FwdFFT(Cplx32f* in, Cplx32f* out);
  void InvFFT(Cplx32f* in, Cplx32f* out);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Complex single-precision transform of the zr and yq libraries. FwdFFT:
// divided by N. InvFFT: does nothing, out is left as it was. in may equal out
// (in place); otherwise in is preserved and the arrays must not overlap.
class DividedFwdFFT_32fc {
 public:
  explicit DividedFwdFFT_32fc(int order);
  ~DividedFwdFFT_32fc();
  DividedFwdFFT_32fc(const DividedFwdFFT_32fc&) = delete;
  DividedFwdFFT_32fc& operator=(const DividedFwdFFT_32fc&) = delete;

  void FwdFFT(Cplx32f* in, Cplx32f* out);
  void InvFFT(Cplx32f* in, Cplx32f* out);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Real single-precision transform into the packed half spectrum. FwdFFT: in
// holds N reals, out receives N/2 entries (1 for N = 1), multiplied by 1/N
// with FFTScaleForward and undivided with any other value. in is preserved;
// in and out must not overlap. InvFFT does nothing (no library calls it).
//
// An object made with FFTInPlace transforms only through FwdFFTInPlace, and
// an object made without it never does (each plans only the placement it
// runs: measuring the other would double a long transform's planning). In
// place, FFTW's long transforms need no copy of their preserved input, which
// here makes them up to a sixth faster at 2^17 points and beyond.
enum class FFTPlacement { kOutOfPlace, kInPlace };

class FFT_32f {
 public:
  FFT_32f(int order, FFTScaling scaling);
  FFT_32f(int order, FFTScaling scaling, FFTPlacement placement);
  ~FFT_32f();
  FFT_32f(const FFT_32f&) = delete;
  FFT_32f& operator=(const FFT_32f&) = delete;

  // Out-of-place objects only.
  void FwdFFT(float* in, Cplx32f* out);
  void InvFFT(Cplx32f* in, float* out);

  // In-place objects only: data holds the N reals (as N/2 entries, 1 for
  // N = 1) and receives FwdFFT's result. SIMD-aligned (fftwf_malloc,
  // DSP::Vector).
  void FwdFFTInPlace(Cplx32f* data);

  // FwdFFT's entries first .. first + count - 1 into the same entries of
  // `work`, for a caller that reads a slice of the spectrum: only the entries
  // it reads are formed (the rest of work, N/2 entries in all, 1 for N = 1,
  // is of no further use), and the caller takes their power or level in its
  // own pass while they are in cache. Out-of-place objects only.
  // 0 <= first and first + count <= N/2 (1 for N = 1); nothing is done for
  // an empty slice. in is preserved; in and work must not overlap.
  void FwdSlice(float* in, Cplx32f* work, int first, int count);

 private:
  void Separate(Cplx32f* z, int from) const;

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Real double-precision transform, packed half spectrum divided by N,
// computed in single precision (input narrowed, FFT_32f, result widened).
// InvFFT: direct O(N^2) real inverse of a packed half spectrum in double, not
// divided by N, so it undoes FwdFFT.
class FFT_64f {
 public:
  explicit FFT_64f(int order);
  ~FFT_64f();
  FFT_64f(const FFT_64f&) = delete;
  FFT_64f& operator=(const FFT_64f&) = delete;

  void FwdFFT(double* in, Cplx64f* out);
  void InvFFT(Cplx64f* in, double* out);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// FFT_64f of the zr and yq libraries: the same contract, but the forward
// transform is a direct O(N^2) evaluation in double, meant for the short
// transforms of the calibration code (N = 64), so InvFFT undoes it exactly.
class DirectFFT_64f {
 public:
  explicit DirectFFT_64f(int order);
  ~DirectFFT_64f();
  DirectFFT_64f(const DirectFFT_64f&) = delete;
  DirectFFT_64f& operator=(const DirectFFT_64f&) = delete;

  void FwdFFT(double* in, Cplx64f* out);
  void InvFFT(Cplx64f* in, double* out);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Complex double-precision transform, computed in single precision: input
// narrowed, transformed, result widened. Neither direction is divided by N,
// so forward then inverse returns N times the input. in may equal out.
class FFT_64fc {
 public:
  explicit FFT_64fc(int order);
  ~FFT_64fc();
  FFT_64fc(const FFT_64fc&) = delete;
  FFT_64fc& operator=(const FFT_64fc&) = delete;

  void FwdFFT(const Cplx64f* in, Cplx64f* out);
  void InvFFT(const Cplx64f* in, Cplx64f* out);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Expands the packed half spectrum of a real block of len samples (len reals
// read from packed) into its full spectrum of len complex bins, using the
// conjugate symmetry X[len - k] = conj(X[k]). len must be even (assertion
// "len % 2 == 0", checked first); a null pointer or len below 2 does nothing.
void ConjPerm_32fc(const float* packed, Cplx32f* dst, int len);

}  // namespace DSP
