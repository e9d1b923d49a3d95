#pragma once

// SweepFFT_32fc: one spectrum of a sweep step. It windows one block of complex
// samples, transforms it and writes one value per bin in the step's video
// units, lowest frequency first: out[fftSize / 2] holds the capture's centre
// frequency (FFT bin 0), out[0] the most negative frequency.
//
// The window covers the first windowLength = fftSize - zeroPad samples (the
// rest of the transform is zero fill) and is scaled so that its sum is
// fftSize; with the forward transform divided by fftSize (the zr-family FFT),
// a tone of complex amplitude A in the middle of a bin reads |A|² in power
// units, whatever the zero fill.
//
// Written once for the zr and yq libraries (the yq library names it
// SweepFFT): the window is given as the signal-processing library's type,
// which each library converts from its own window numbering.
//
// Life: the constructor plans the FFT and builds window and scratch; the
// transform allocates nothing, takes no lock and may run on any one thread
// at a time.
//
// Speed: the zr-family transform's division by fftSize is carried by the
// window instead of a pass over the spectrum (a power of two, so every value
// of the transform scales exactly), and the transform runs in place on its
// work vector: FFTW's measured in-place plans of the long transforms need no
// copy of their own between passes, plan in a quarter of the time, and leave
// one array fewer to pass through the caches.

#include "dsp/types.h"
#include "dsp/vector.h"
#include "platform/ne10/fftw_transforms.h"

namespace instrument {

// How a sweep averages its FFT blocks; the zr and yq libraries number their
// video units this way.
enum class SweepVideoUnits {
  kLog = 0,      // blocks averaged as dB values
  kVoltage = 1,  // as magnitudes
  kPower = 2,    // as power
  kSample = 3,   // only the first block of a pass, as power
};

class SweepFFT_32fc {
 public:
  // fftSize: a power of two (assertion); 0 <= zeroPad < fftSize.
  SweepFFT_32fc(DSP::SpectrumWindowType window, SweepVideoUnits units, int fftSize, int zeroPad,
                bool conjugate);
  SweepFFT_32fc(const SweepFFT_32fc&) = delete;
  SweepFFT_32fc& operator=(const SweepFFT_32fc&) = delete;

  // Reads windowLength samples from in, writes fftSize values to out: the
  // magnitude for kVoltage, the power in dB (10 log10) for kLog, the power
  // otherwise.
  void FwdTransform(const Cplx32f* in, float* out);

  int FFTSize() const { return fftSize_; }
  int WindowLength() const { return windowLength_; }

 private:
  void ToVideoUnits(float* values) const;

  platform::fftw::AlignedComplexTransform fft_;  // forward, in place on work_, undivided
  // The real window over fftSize, each value twice (the second negated for a
  // conjugating transform): one multiply per part of a sample, in one vector
  // pass.
  DSP::Vector<float> window_;
  DSP::Vector<Cplx32f> work_;
  const int fftSize_;
  const int zeroPad_;
  const int windowLength_;
  const SweepVideoUnits units_;
};

}  // namespace instrument
