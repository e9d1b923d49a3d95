#pragma once

// Video processing, written once for both precisions of the kq library: one
// block of complex samples becomes a minimum and a maximum trace of FFT bins.
// The block is cut into frames that start an eighth of the window length
// apart, each frame is transformed by the configuration's FFT, runs of
// consecutive frames are averaged (a video ratio RBW / VBW of r averages
// 8r - 7 frames, which together span r window lengths), and the traces are
// the element-wise minimum and maximum over the runs (detector 0) or their
// mean (any other detector). Averaging happens in the FFT's units; the traces
// are converted to dB at the end.
//
// Built once per configuration (allocates every buffer); Process allocates
// nothing and serves one thread at a time.
//
// Precision supplies the types and the few vector operations:
//   Fft, Sample (complex), Value (real);
//   static int ZeroPad(const Fft&);
//   static Value Power(const Sample&);                 re^2 + im^2
//   static void Conj(Sample* data, int n);             in place
//   static void Copy(const Value* src, Value* dst, int n);
//   static void Add(const Value* src, Value* srcDst, int n);
//   static void Sub(const Value* a, const Value* b, Value* dst, int n);   b - a
//   static void Scale(Value factor, Value* srcDst, int n);
//   static void Min(const Value* src, Value* srcDst, int n);  srcDst where it
//       is below src, else src (a NaN on either side gives src)
//   static void Max(const Value* src, Value* srcDst, int n);  likewise, above
//   static void Zero(Value* dst, int n);
//   static void Ln(Value* srcDst, int n);
//   static constexpr Value kTenLog10OfE;               10 log10(x) = ln(x) x this
// and the Fft its length (fftSize), output form (units, with the constants
// kDb, kMagnitude, kPower, kPowerSingleFrame) and ComputeFFT(Sample*, Value*).

#include <algorithm>
#include <cmath>

#include "kq/engines/shared/aligned_array.h"
#include "kq/engines/shared/power_floor.h"

namespace kq {

template <typename Precision>
class BasicVideoProc {
 public:
  using Fft = typename Precision::Fft;
  using Sample = typename Precision::Sample;
  using Value = typename Precision::Value;

  // fft is not owned and must outlive this object. blockLength counts the
  // samples of a block including, with skip256, the first 256 that are not
  // used.
  BasicVideoProc(Fft* fft, int detector, double videoRatio, int blockLength, bool skip256);
  BasicVideoProc(const BasicVideoProc&) = delete;
  BasicVideoProc& operator=(const BasicVideoProc&) = delete;

  // Fills N values of each trace; with no transform (N below 8) one value
  // each: 10 log10 of the mean power of the first 256 samples (all of a
  // shorter block), + 2.5 dB. With
  // `conjugate`, the block's samples are conjugated in place (and left so).
  // The block holds blockLength samples.
  void Process(Sample* block, Value* outMin, Value* outMax, bool conjugate);

  int detector;
  int blockLength;
  int frameStep = 0;  // 0 when no frames are planned
  int frames = 0;
  int runLength = 0;
  int runs = 0;
  bool skip256;

 private:
  // Below this length no frames are planned.
  static constexpr int kShortestFramedFft = 16;
  // Below this length there is no transform at all (RBW above 210 kHz).
  static constexpr int kShortestFft = 8;
  static constexpr int kSkipped = 256;
  static constexpr int kPowerSamples = 256;

  void AverageRuns();
  void Detect(Value* outMin, Value* outMax);
  void ConvertToDb(Value* trace) const;

  Fft* fft_;
  AlignedArray<Value> frameBuffers_;  // frames x N, one FFT output per frame
  AlignedArray<Value> runBuffers_;    // runs x N, one averaged run each
};

template <typename Precision>
BasicVideoProc<Precision>::BasicVideoProc(Fft* fft, int detectorKind, double videoRatio, int samplesPerBlock,
                                          bool skipFirst256)
    : detector(detectorKind), blockLength(samplesPerBlock), skip256(skipFirst256), fft_(fft) {
  // Shortened whatever N is: Process conjugates blockLength samples after the
  // skipped ones, which must stay inside the block.
  if (skip256) {
    blockLength -= kSkipped;
  }
  const int n = fft_->fftSize;
  if (n < kShortestFramedFft) {
    return;
  }
  frameStep = (n - Precision::ZeroPad(*fft_)) / 8;
  frames = (blockLength - n) / frameStep + 1;
  runLength = static_cast<int>(8.0 * videoRatio - 7.0);
  if (frames < runLength || detector == 1) {
    runLength = frames;
  }
  runLength = std::max(runLength, 1);
  runs = frames - runLength + 1;
  frameBuffers_ = AlignedArray<Value>(frames * n);
  runBuffers_ = AlignedArray<Value>(runs * n);
}

template <typename Precision>
void BasicVideoProc<Precision>::Process(Sample* block, Value* outMin, Value* outMax, bool conjugate) {
  const int n = fft_->fftSize;
  Sample* samples = skip256 ? block + kSkipped : block;
  if (n < kShortestFft) {
    // A block shorter than 256 samples (the ARM fast engine's 16-sample
    // packets at the widest RBWs) is measured over what it holds rather than
    // read past its end.
    const int count = std::min(kPowerSamples, blockLength);
    Value power = 0;
    for (int i = 0; i < count; ++i) {
      power += Precision::Power(samples[i]);
    }
    Value mean = power / count;
    RaiseToPowerFloor(&mean, 1);
    outMin[0] = outMax[0] = Value(10) * std::log10(mean) + Value(2.5);
    return;
  }
  if (conjugate) {
    Precision::Conj(samples, blockLength);
  }
  // Lengths 8 to 15 plan no frames; like the single-frame form they take one
  // transform of the block's first N samples, so the caller still gets N
  // bins.
  if (fft_->units == Fft::kPowerSingleFrame || frameStep == 0) {
    fft_->ComputeFFT(samples, outMin);
    Precision::Copy(outMin, outMax, n);
  } else {
    for (int f = 0; f < frames; ++f) {
      fft_->ComputeFFT(samples + f * frameStep, frameBuffers_.get() + f * n);
    }
    AverageRuns();
    Detect(outMin, outMax);
  }
  ConvertToDb(outMin);
  ConvertToDb(outMax);
}

// A sliding sum: each run is the previous one less the frame that leaves and
// plus the frame that enters. Frames in dB stay finite (the FFT raises a
// bin without power to the floor of power_floor.h), so no run is undefined.
template <typename Precision>
void BasicVideoProc<Precision>::AverageRuns() {
  const int n = fft_->fftSize;
  const Value* frame = frameBuffers_.get();
  Value* run = runBuffers_.get();
  Precision::Copy(frame, run, n);
  for (int f = 1; f < runLength; ++f) {
    Precision::Add(frame + f * n, run, n);
  }
  for (int k = 0; k + 1 < runs; ++k) {
    Value* next = run + (k + 1) * n;
    Precision::Sub(frame + k * n, run + k * n, next, n);
    Precision::Add(frame + (k + runLength) * n, next, n);
  }
  Precision::Scale(Value(1.0 / runLength), run, runs * n);
}

template <typename Precision>
void BasicVideoProc<Precision>::Detect(Value* outMin, Value* outMax) {
  const int n = fft_->fftSize;
  const Value* run = runBuffers_.get();
  if (detector == 0) {
    Precision::Copy(run, outMin, n);
    Precision::Copy(run, outMax, n);
    for (int k = 1; k < runs; ++k) {
      Precision::Min(run + k * n, outMin, n);
      Precision::Max(run + k * n, outMax, n);
    }
    return;
  }
  const Value share = Value(1.0 / runs);
  Precision::Zero(outMin, n);
  for (int k = 0; k < runs; ++k) {
    const Value* r = run + k * n;
    for (int i = 0; i < n; ++i) {
      outMin[i] += r[i] * share;
    }
  }
  Precision::Copy(outMin, outMax, n);
}

template <typename Precision>
void BasicVideoProc<Precision>::ConvertToDb(Value* trace) const {
  const int n = fft_->fftSize;
  switch (fft_->units) {
    case Fft::kMagnitude:
      for (int i = 0; i < n; ++i) {
        trace[i] *= trace[i];
      }
      [[fallthrough]];
    case Fft::kPower:
    case Fft::kPowerSingleFrame:
      RaiseToPowerFloor(trace, n);
      Precision::Ln(trace, n);
      Precision::Scale(Precision::kTenLog10OfE, trace, n);
      break;
    default:  // already dB
      break;
  }
}

}  // namespace kq
