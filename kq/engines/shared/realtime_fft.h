#pragma once

// The real-time engines' transform: a 4-term Nuttall window of its own length
// L (about 2.02 x sampleRate / rbw samples) inside a longer transform of N
// points, zero-padded, divided by N, returned as a complex spectrum with
// negative frequencies first. As with FFT, the window sits in both parts of
// each complex window value.
//
// Built once (allocates and may plan), then used by one thread at a time.

#include <memory>

#include "kq/engines/shared/aligned_array.h"
#include "kq/engines/shared/ipps_fft_record.h"
#include "platform_on_dsp/ipp/ipp_types.h"

namespace kq {

class RealTimeFFT {
 public:
  RealTimeFFT(double rbw, double sampleRate, bool conjugate);
  RealTimeFFT(const RealTimeFFT&) = delete;
  RealTimeFFT& operator=(const RealTimeFFT&) = delete;

  // out receives N values from the first L samples of in (the only ones read;
  // with `conjugate` set they are conjugated during the call and restored).
  void ComputeFFT(Ipp64fc* in, Ipp64fc* out);

  int order = 0;
  int fftSize = 1;  // N
  bool conjugate = false;
  int windowLength = 0;  // L

 private:
  AlignedArray<Ipp64fc> window_;
  AlignedArray<Ipp64fc> work_;
  AlignedArray<double> scratch_;
  std::unique_ptr<IppsFFT_64fc> spec_;
};

}  // namespace kq
