#pragma once

// FIR filter objects. Each keeps its taps and the inputs its next outputs
// still need, so a stream filtered in blocks of any sizes gives the same
// output as the whole stream filtered at once. Output y[i] = sum over k of
// h[k] x[i - k]; a linear-phase design of L taps delays the signal by L / 2
// samples (FilterDelay).
//
// SetTaps (and the constructor with taps) allocates and, for long filters,
// plans an FFT; filtering allocates nothing and takes no lock. One thread at a
// time per object. Without taps a filter passes its input through unchanged.
// A null pointer or a length below 1 makes a call do nothing.

#include <memory>
#include <vector>

#include "dsp/filter_delay_line.h"
#include "dsp/types.h"
#include "dsp/vector.h"

namespace DSP {

namespace detail {

// The direct form shared by the real filters.
template <typename T>
class RealFir {
 public:
  void SetTaps(const T* taps, int len);
  std::vector<T> GetTaps() const { return taps_; }
  void Filter(const T* in, T* out, int len);

 private:
  std::vector<T> taps_;
  Vector<T> reversed_;  // taps in reverse order: the window runs oldest first
  FirDelayLine<T> line_;
};

}  // namespace detail

// Real single-precision filter (direct form; the audio paths that use it run
// at rates where that costs little).
class FIR_32f {
 public:
  FIR_32f() = default;
  void SetTaps(const float* taps, int len);
  std::vector<float> GetTaps() const { return fir_.GetTaps(); }
  // out may equal in. Returns 1.
  int Filter(float* in, float* out, int len);

 private:
  detail::RealFir<float> fir_;
};

// Real double-precision filter (direct form).
class FIR_64f {
 public:
  FIR_64f() = default;
  void SetTaps(const double* taps, int len);
  std::vector<double> GetTaps() const { return fir_.GetTaps(); }
  // out may equal in. Returns 1.
  int Filter(double* in, double* out, int len);

 private:
  detail::RealFir<double> fir_;
};

// Complex single-precision filter with real or complex taps. Filters above 32
// taps run as overlap-save FFT convolution. The decimating form computes only
// the outputs it keeps, in direct or FFT form, whichever costs less for the
// tap count and factor.
class FIR_32fc {
 public:
  FIR_32fc();
  FIR_32fc(const Cplx32f* taps, int len);
  ~FIR_32fc();
  FIR_32fc(const FIR_32fc&) = delete;
  FIR_32fc& operator=(const FIR_32fc&) = delete;

  // Replaces the taps and clears the history.
  void SetTaps(const Cplx32f* taps, int len);
  std::vector<Cplx32f> GetTaps() const;

  // Delay of a linear-phase design in input samples: taps / 2.
  int FilterDelay() const;

  // Clears the history, as if the stream started anew.
  void Flush();

  // out = the filtered input; out may equal in. Returns 1.
  int Filter(const Cplx32f* in, Cplx32f* out, int len);

  // Filter followed by SampleDown_32fc (same arguments and phase rule): the
  // outputs at src positions *phase, *phase + factor, ... go to dst (which may
  // be src), *dstLen receives their number and *phase the position, in the
  // next block, of the next one to keep. The history always advances; with
  // *phase outside 0 .. factor - 1 nothing is written. Returns 1; 0 (and no
  // work) for a null pointer or factor below 1.
  int FilterSampleDown(const Cplx32f* src, int srcLen, Cplx32f* dst, int* dstLen, int factor,
                       int* phase);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace DSP
