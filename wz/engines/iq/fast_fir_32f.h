#pragma once

// FastFIR_32f: the 80 MS/s real sample stream to complex baseband. A
// 1025-tap band-pass around the band centre runs as 4096-point overlap-save
// FFT convolution (3072 new samples a transform). Keeping only the positive
// half of each spectrum makes the signal complex; folding that half onto
// 2048 >> e bins with fs/4 on bin 0 decimates it by 2^(e+1) and moves fs/4 to
// 0 Hz in one go; an inverse transform of the reduced size returns the
// samples. A tuner then moves the band centre itself to 0 Hz. Decimations of
// 32 and above (d >= 4) first cut a fixed 3.75 MHz band at 5 MS/s and leave
// the rest to a complex second stage (FastFIR_32fc).
//
// Frequencies are normalised to 80 MHz (cycles per input sample).
// Scaling: a real tone of amplitude A in the pass band comes out as a complex
// tone of amplitude A / 2 (times the correction gain of its bin).
// Delay: 512 input samples, or 8704 with the second stage (its 512 taps of
// delay at 16 input samples each).
//
// Spectral rotation (band-zero streams, whose centre lies far from fs/4): the
// spectrum is rotated by a multiple of 4 bins towards fs/4, up or down, and
// the filter is designed at the rotated centre; a rotation of r bins turns
// by 3r/4 whole cycles between transforms, so the blocks join without a
// phase step.
//
// Threading: each call splits its 128 transforms between two workers (64
// each) that the object owns, started by the constructor and joined by the
// destructor; Filter hands them the call's buffers by semaphore, generates
// the next tuner block meanwhile and returns when both are done. Calls come
// from one thread at a time. Nothing allocates after construction.

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "dsp/fft.h"
#include "dsp/types.h"
#include "dsp/vector.h"
#include "wz/core/support/semaphore.h"
#include "wz/engines/iq/fast_fir_32fc.h"
#include "wz/engines/iq/tuner_32fc.h"

namespace wz {

class FastFIR_32f {
 public:
  static constexpr int kInputPerCall = 393216;  // real samples
  static constexpr int kMaxExponent = 7;
  static constexpr int kBins = 2048;            // correction gains, 19.53125 kHz apart

  // d: decimation exponent 0 .. 7 (output rate 80 MHz / 2^(d+1)); centre and
  // bandwidth normalised to 80 MHz; rotate: shift the spectrum so that the
  // centre lies within 4 bins of fs/4 before filtering.
  FastFIR_32f(int d, double centre, double bandwidth, bool rotate);
  ~FastFIR_32f();
  FastFIR_32f(const FastFIR_32f&) = delete;
  FastFIR_32f& operator=(const FastFIR_32f&) = delete;

  // Multiplies the filter response of bin k (k / 4096 of 80 MHz) by gains[k];
  // fewer than 2048 gains leave the filter unchanged. Not while Filter runs.
  void AddCorrections(const std::vector<double>& gains);

  // Consumes kInputPerCall real samples, writes OutputPerCall() complex ones.
  void Filter(const float* in, Cplx32f* out);

  // 2^d.
  int DownsamplingFactor() const { return 1 << d_; }
  int OutputPerCall() const { return outputPerCall_; }
  // Input samples (80 MHz periods) between an input and its output.
  int FilterDelay() const { return filterDelay_; }

 private:
  static constexpr int kLength = 4096;         // transform points
  static constexpr int kOverlap = 1024;        // taps - 1
  static constexpr int kStep = kLength - kOverlap;
  static constexpr int kBlocksPerWorker = 64;
  static constexpr int kWorkers = 2;

  struct Worker;
  void FilterThread(int k);
  // work[0 .. M) := sum over k of (bins2048 x the band-pass response)[k]
  // with k = m + 1024 (mod M), M = 2048 >> e.
  void FilterAndFold(const Cplx32f* bins2048, Cplx32f* work) const;

  std::atomic<bool> running_{true};
  int outputPerCall_;
  int d_;
  int e_;  // first-stage exponent: min(d, 3)
  int filterDelay_;
  int rotation_ = 0;  // bins, a multiple of 4, either sign
  semaphore start_[kWorkers];
  semaphore done_[kWorkers];
  DSP::Vector<Cplx32f> spectrum_;  // 2048 bins: band-pass response over 4096
  DSP::Vector<float> history_;     // last 1024 inputs, then the call's first 3072
  DSP::Vector<Cplx32f> intermediate_;
  Tuner_32fc tuner_;
  std::unique_ptr<FastFIR_32fc> second_;
  const float* in_ = nullptr;
  Cplx32f* out_ = nullptr;
  std::unique_ptr<Worker> workers_[kWorkers];
  std::thread threads_[kWorkers];
};

}  // namespace wz
