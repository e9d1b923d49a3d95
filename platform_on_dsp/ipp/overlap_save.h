#pragma once

// The double-precision FIR engine behind ippsFIR_64fc and ippsFIR_64f:
// overlap-save FFT convolution. Each transform of N = 4 x (taps rounded up to
// a power of two) points holds the last taps - 1 inputs and up to
// N - taps + 1 new ones; multiplied by the taps' spectrum and transformed
// back, its last entries are the outputs for the new inputs. The record and
// its arrays live in one buffer (buffer_layout.h).

#include <fftw3.h>

#include <cstddef>

#include "platform_on_dsp/ipp/buffer_layout.h"
#include "platform_on_dsp/ipp/ipp_types.h"

namespace platform::ipp {

class OverlapSaveFir {
 public:
  // Lays out the record for `taps` taps (sizing pass when the layout fills
  // nothing); returns the record, or null when sizing. The arrays are
  // zeroed, the history silent.
  static OverlapSaveFir* Lay(BufferLayout& layout, int taps);

  // Computes the taps' spectrum (taps real or complex: Sample is double or
  // Ipp64fc). False when the FFT plans cannot be made.
  template <typename Sample>
  bool Start(const Sample* taps);

  // Filters n samples; out may equal in.
  template <typename Sample>
  void Run(const Sample* in, Sample* out, int n);

 private:
  int taps_ = 0;
  int length_ = 0;               // N
  int history_ = 0;              // taps - 1
  fftw_plan forward_ = nullptr;  // owned by the plan cache
  fftw_plan inverse_ = nullptr;
  Ipp64fc* response_ = nullptr;      // spectrum of the zero-padded taps, divided by N
  Ipp64fc* work_ = nullptr;          // history, new inputs, zeros; then the transform
  Ipp64fc* history_line_ = nullptr;  // the last taps - 1 inputs, oldest first
};

}  // namespace platform::ipp
