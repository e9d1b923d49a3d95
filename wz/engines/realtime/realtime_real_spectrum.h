#pragma once

// One spectrum of the real-time engine: N real samples of the 80 MS/s
// stream, windowed (the real-time window, whatever the RBW shape, carrying
// the forward transform's division by N), transformed, and the power of the output bins from the start bin.
// Everything is planned in the constructor; Compute allocates nothing. One
// thread uses it at a time.

#include <memory>

#include "dsp/fft.h"
#include "dsp/types.h"
#include "dsp/vector.h"
#include "wz/engines/realtime/realtime_geometry.h"

namespace wz {

class RealTimeRealSpectrum {
 public:
  // `points`: output bins, at most the half spectrum from the start bin.
  // Throws std::bad_alloc when N is not a
  // power of two or memory cannot be had.
  RealTimeRealSpectrum(int zeroFill, const RealTimeGeometry& geometry, int points);
  RealTimeRealSpectrum(const RealTimeRealSpectrum&) = delete;
  RealTimeRealSpectrum& operator=(const RealTimeRealSpectrum&) = delete;

  // samples: N; power: `points` values.
  void Compute(const float* samples, float* power);

 private:
  const int n_;
  const int startBin_;
  const int points_;
  DSP::Vector<float> window_;
  DSP::Vector<float> windowed_;
  DSP::Vector<Cplx32f> spectrum_;  // bins 0 .. N/2
  // The library's real transform (a complex one of N/2 points) runs faster
  // here than FFTW's own real transform.
  std::unique_ptr<DSP::FFT_32f> fft_;
};

}  // namespace wz
