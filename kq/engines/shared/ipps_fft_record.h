#pragma once

// The complex double FFT record of the kq library: the IPP-style FFT
// set-up with its own, initialisation and work buffers, all owned. Built once per configuration (it may plan a transform), then
// used per block without allocating.

#include "kq/engines/shared/aligned_array.h"
#include "platform_on_dsp/ipp/ipp_fft.h"

namespace kq {

class IppsFFT_64fc {
 public:
  // 2^order points; flag as ippsFFTInit_C_64fc (IPP_FFT_DIV_FWD_BY_N: the
  // forward transform divided by N, the inverse not). Throws std::bad_alloc
  // when the buffers or the plan cannot be had.
  IppsFFT_64fc(int order, int flag);

  // N points; dst may equal src.
  void Forward(const Ipp64fc* src, Ipp64fc* dst) const;
  void Inverse(const Ipp64fc* src, Ipp64fc* dst) const;

 private:
  // Freed in the reverse order of their declaration: work, initialisation,
  // then set-up buffer.
  AlignedArray<Ipp8u> specBuffer_;
  AlignedArray<Ipp8u> initBuffer_;
  AlignedArray<Ipp8u> workBuffer_;
  IppsFFTSpec_C_64fc* spec_ = nullptr;  // inside specBuffer_
};

}  // namespace kq
