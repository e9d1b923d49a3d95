#include "kq/engines/shared/video_proc.h"

#include <algorithm>
#include <cmath>

#include "platform/ipp/ipp.h"

namespace kq {
namespace {

// Below this length no frames are planned.
constexpr int kShortestFramedFft = 16;
// Below this length there is no transform at all (RBW above 210 kHz).
constexpr int kShortestFft = 8;
constexpr int kSkipped = 256;
constexpr int kPowerSamples = 256;
constexpr double kTenLog10OfE = 4.342944819032518;

}  // namespace

VideoProc::VideoProc(FFT* fft, int detectorKind, double videoRatio, int samplesPerBlock,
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
  frameStep = (n - fft_->zeroPad) / 8;
  frames = (blockLength - n) / frameStep + 1;
  runLength = static_cast<int>(8.0 * videoRatio - 7.0);
  if (frames < runLength || detector == 1) {
    runLength = frames;
  }
  runLength = std::max(runLength, 1);
  runs = frames - runLength + 1;
  frameBuffers_ = AlignedArray<double>(frames * n);
  runBuffers_ = AlignedArray<double>(runs * n);
}

void VideoProc::Process(Ipp64fc* block, double* outMin, double* outMax, bool conjugate) {
  const int n = fft_->fftSize;
  Ipp64fc* samples = skip256 ? block + kSkipped : block;
  if (n < kShortestFft) {
    double power = 0.0;
    for (int i = 0; i < kPowerSamples; ++i) {
      power += samples[i].re * samples[i].re + samples[i].im * samples[i].im;
    }
    outMin[0] = outMax[0] = 10.0 * std::log10(power / kPowerSamples) + 2.5;
    return;
  }
  if (conjugate) {
    ippsConj_64fc(samples, samples, blockLength);
  }
  // Lengths 8 to 15 plan no frames; like the single-frame form they take one
  // transform of the block's first N samples, so the caller still gets N
  // bins.
  if (fft_->units == FFT::kPowerSingleFrame || frameStep == 0) {
    fft_->ComputeFFT(samples, outMin);
    ippsCopy_64f(outMin, outMax, n);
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
// plus the frame that enters. In dB a bin without any power is -inf, and
// taking such a frame back out of the sum leaves NaN (-inf - -inf) in that
// bin of every later run; those bins are summed anew instead.
void VideoProc::AverageRuns() {
  const int n = fft_->fftSize;
  const double* frame = frameBuffers_.get();
  double* run = runBuffers_.get();
  ippsCopy_64f(frame, run, n);
  for (int f = 1; f < runLength; ++f) {
    ippsAdd_64f_I(frame + f * n, run, n);
  }
  for (int k = 0; k + 1 < runs; ++k) {
    double* next = run + (k + 1) * n;
    ippsSub_64f(frame + k * n, run + k * n, next, n);
    ippsAdd_64f_I(frame + (k + runLength) * n, next, n);
    if (fft_->units == FFT::kDb) SumRunAnewWhereUndefined(k + 1);
  }
  ippsMulC_64f_I(1.0 / runLength, run, runs * n);
}

void VideoProc::SumRunAnewWhereUndefined(int run) {
  const int n = fft_->fftSize;
  // Run k sums frames k .. k + runLength - 1.
  const double* first = frameBuffers_.get() + run * n;
  double* sum = runBuffers_.get() + run * n;
  for (int i = 0; i < n; ++i) {
    if (!std::isnan(sum[i])) continue;
    sum[i] = 0.0;
    for (int f = 0; f < runLength; ++f) sum[i] += first[f * n + i];
  }
}

void VideoProc::Detect(double* outMin, double* outMax) {
  const int n = fft_->fftSize;
  const double* run = runBuffers_.get();
  if (detector == 0) {
    ippsCopy_64f(run, outMin, n);
    ippsCopy_64f(run, outMax, n);
    for (int k = 1; k < runs; ++k) {
      ippsMinEvery_64f_I(run + k * n, outMin, n);
      ippsMaxEvery_64f_I(run + k * n, outMax, n);
    }
    return;
  }
  const double share = 1.0 / runs;
  ippsZero_64f(outMin, n);
  for (int k = 0; k < runs; ++k) {
    const double* r = run + k * n;
    for (int i = 0; i < n; ++i) {
      outMin[i] += r[i] * share;
    }
  }
  ippsCopy_64f(outMin, outMax, n);
}

void VideoProc::ConvertToDb(double* trace) const {
  const int n = fft_->fftSize;
  switch (fft_->units) {
    case FFT::kMagnitude:
      for (int i = 0; i < n; ++i) {
        trace[i] *= trace[i];
      }
      [[fallthrough]];
    case FFT::kPower:
    case FFT::kPowerSingleFrame:
      ippsLn_64f_I(trace, n);
      ippsMulC_64f_I(kTenLog10OfE, trace, n);
      break;
    default:  // already dB
      break;
  }
}

}  // namespace kq
