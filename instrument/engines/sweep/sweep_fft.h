#pragma once

// SweepFFT: one spectrum of a sweep step. It windows one block of complex
// samples, transforms it and writes one value per bin in the step's video
// units, lowest frequency first: out[fftSize / 2] holds the capture's centre
// frequency (FFT bin 0), out[0] the most negative frequency.
//
// The samples are of one of two kinds, the template's argument:
// - Cplx32f, complex floats of full scale 1 (the narrow sweeps' decimated
//   and filtered capture);
// - Cplx16s, the unit's 16-bit counts as they came (the streaming sweeps'
//   ring), less the unit's converter offset (in counts, the same for both
//   parts). They are converted as they are windowed, in the one pass that
//   windowed the floats: the full scale of 2^-15 is carried by the window,
//   so the spectrum is the one of the samples converted first (a power of
//   two, it changes no rounding).
// A template rather than a converted copy of the counts: a copy would be one
// more pass over memory per block, which is what keeping counts saves.
//
// The window covers the first windowLength = fftSize - zeroPad samples (the
// rest of the transform is zero fill) and is scaled so that its sum is
// fftSize; with the forward transform divided by fftSize (the zr-family FFT),
// a tone of complex amplitude A in the middle of a bin reads |A|² in power
// units, whatever the zero fill.
//
// Written once for the zr and yq libraries: the window is given as the
// signal-processing library's type, which each library converts from its own
// window numbering.
//
// Life: the constructor plans the FFT and builds window and scratch; the
// transform allocates nothing, takes no lock and may run on any one thread
// at a time. A transform planned for two threads (transformThreads) runs the
// passes of a length computed in four steps half on its caller's thread and
// half on a helper thread of its own, which the destructor joins; the other
// lengths run on the caller's thread alone.
//
// Speed: the zr-family transform's division by fftSize is carried by the
// window instead of a pass over the spectrum (a power of two, so every value
// of the transform scales exactly). Up to 2^16 points the transform runs
// from the work vector into a second one, where FFTW's in-place plans would
// copy through a buffer of their own; the longer ones run in place on the
// work vector: FFTW's measured in-place plans of those need no copy of their
// own between passes, plan in a quarter of the time, and leave one array
// fewer to pass through the caches.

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

template <typename Sample>
class SweepFFT {
 public:
  // fftSize: a power of two (assertion); 0 <= zeroPad < fftSize.
  // converterOffset: counts taken off both parts of a 16-bit sample; 0 for
  // floats (assertion). transformThreads: 1 or 2 (above).
  SweepFFT(DSP::SpectrumWindowType window, SweepVideoUnits units, int fftSize, int zeroPad, bool conjugate,
           int converterOffset = 0, int transformThreads = 1);
  SweepFFT(const SweepFFT&) = delete;
  SweepFFT& operator=(const SweepFFT&) = delete;

  // Reads windowLength samples from in, writes fftSize values to out: the
  // magnitude for kVoltage, the power in dB (10 log10) for kLog, the power
  // otherwise.
  void FwdTransform(const Sample* in, float* out);

  // Whether a transform of n points runs in place (the longer ones) or from
  // one vector into another (up to two vectors of 512 KiB).
  static constexpr bool RunsInPlace(int n) { return n > 1 << 16; }

  int FFTSize() const { return fftSize_; }
  int WindowLength() const { return windowLength_; }

 private:
  // The long transform's own windowing read (four steps): false when the
  // length has none or its scratch is taken.
  bool TryCentredPower(const Sample* in, float* out);
  // work = window x in over the window length.
  void Window(const Sample* in, Cplx32f* work) const;
  void ToVideoUnits(float* values) const;

  // Forward and undivided: work_ to spectrum_, or in place on work_ at the
  // lengths RunsInPlace names.
  platform::fftw::AlignedComplexTransform fft_;
  // The real window over fftSize, each value twice (the second negated for a
  // conjugating transform): one multiply per part of a sample, in one vector
  // pass. Also carries the samples' full scale.
  DSP::Vector<float> window_;
  DSP::Vector<Cplx32f> work_;
  // Empty where the transform runs in place.
  DSP::Vector<Cplx32f> spectrum_;
  const int fftSize_;
  const int zeroPad_;
  const int windowLength_;
  const SweepVideoUnits units_;
  const int converterOffset_;
};

using SweepFFT_32fc = SweepFFT<Cplx32f>;
using SweepFFT_16sc = SweepFFT<Cplx16s>;

extern template class SweepFFT<Cplx32f>;
extern template class SweepFFT<Cplx16s>;

}  // namespace instrument
