/*
 * Finishes a sweep whose first residuals_.count rows are look-aside measurements, used to repair
 * the steps that residuals spoil. Both finishers correct all rows first, then patch or join them
 * in place, and leave the result starting after the look-aside rows, where CopySweep picks it up.
 * Calibration reads bypass the finishers and take row peaks directly.
 */
#include <algorithm>

#include "dsp/statistics.h"
#include "wz/engines/sweep/sweep_engine_models.h"

namespace wz {
namespace {

// Residual-table row 0 is the low-band spur, whose look-aside step sees it
// a quarter of the IF away: only part of that row is clean.
constexpr int kLowBandResidual = 0;

}  // namespace

SweepEngine50A::SweepEngine50A(const SweepInfo* info, const Settings* settings, const ResidualInfo* residuals)
    : SweepEngine(info, settings), residuals_(residuals != nullptr ? *residuals : ResidualInfo{}) {
  // Each entry uses its own row and table slot, so the count may exceed neither.
  residuals_.count = std::clamp(residuals_.count, 0, std::min(ResidualInfo::kMaxEntries, steps_));
}

void SweepEngine50A::FinishStandardSweep(const std::vector<double>& corrections) {
  if (!CorrectionPass(corrections)) return;
  for (int i = 0; i < residuals_.count; ++i) {
    const int target = residuals_.patchPositions[i];
    if (target < 0 || target >= steps_) continue;
    for (double* (SweepEngine50A::*row)(int) : {&SweepEngine50A::MinRow, &SweepEngine50A::MaxRow}) {
      if (residuals_.residualIndices[i] == kLowBandResidual) {
        const int eighth = q_ / 8;
        // With q_ = 256, bins 32 to 127 of row 0 replace bins 96 to 191 of the target, a shift of
        // 64, a quarter of the row.
        std::copy_n((this->*row)(0) + eighth, 3 * q_ / 8, (this->*row)(target) + 3 * q_ / 8);
      } else {
        std::copy_n((this->*row)(i), q_, (this->*row)(target));
      }
    }
  }
}

void SweepEngine50A::FinishNoiseRejectSweep(const std::vector<double>& corrections) {
  if (!CorrectionPass(corrections)) return;
  const int c = residuals_.count;
  for (ZeroedArray<double>* trace : {&minTrace_, &maxTrace_}) {
    double* t = trace->data();
    const size_t base = static_cast<size_t>(c) * static_cast<size_t>(q_);
    // Steps overlap by half: each output half is the smaller of the second
    // half of one step and the first half of the next, where an image of
    // the other side cannot be in both.
    for (int k = 1; k < steps_ - c; ++k) {
      // With q_ = 256, w_ = 128 and k = 3, bins 640 to 767 and 768 to 895 after base give output
      // 256 to 383. Output k ends at w_ * k, at or before the first bin it reads, so joining in
      // place destroys no input still needed.
      DSP::MinEvery_64f(t + base + static_cast<size_t>(q_ * k - w_), t + base + static_cast<size_t>(q_ * k),
                        t + base + static_cast<size_t>(w_ * (k - 1)), w_);
    }
    const int h = w_ / 4;
    for (int i = 0; i < c; ++i) {
      const int target = residuals_.patchPositions[i];
      // The target step's centre in the joined trace. With w_ = 128 and target - c = 3, p is 384
      // and bins 352 to 415 are patched from source bins 96 to 159, or 32 to 95 for the low-band
      // row.
      const int64_t p = static_cast<int64_t>(target - c) * w_;
      const double* source = t + static_cast<size_t>(i) * static_cast<size_t>(q_) +
                             (residuals_.residualIndices[i] == kLowBandResidual ? h : w_ - h);
      for (int j = 0; j < 2 * h; ++j) {
        const int64_t at = static_cast<int64_t>(base) + p - h + j;
        if (at < static_cast<int64_t>(base) || at >= static_cast<int64_t>(trace->size())) continue;
        t[at] = std::min(source[j], t[at]);
      }
    }
  }
}

template <typename T>
wzStatus SweepEngine50A::CopySweep(T* min, T* max, const std::vector<double>& corrections) {
  FinishSweep(corrections);
  // On failure the caller's arrays are left untouched.
  if (const wzStatus finished = FinishStatus(); finished != wzNoError) return finished;
  CopyOut(min, max, static_cast<int64_t>(startBin_) + static_cast<int64_t>(residuals_.count) * q_, sweepLength_);
  return wzNoError;
}

wzStatus SweepEngine50A::GetSweep(float* min, float* max, const std::vector<double>& corrections) {
  return CopySweep(min, max, corrections);
}

wzStatus SweepEngine50A::GetSweep(double* min, double* max, const std::vector<double>& corrections) {
  return CopySweep(min, max, corrections);
}

// Each point is the peak of one row's uncorrected maximum trace. calReadStep_ persists between
// calls, so the next call continues at the following step. On failure the points already written
// remain.
wzStatus SweepEngine50A::GetCalSweep(double* out) {
  for (int i = 0; i < kCalPoints; ++i) {
    if (!WaitProcessed(calReadStep_)) return FinishStatus();
    const double* row = MaxRow(calReadStep_);
    const int bins = n_ < 8 ? 1 : std::max(q_, 2);
    out[i] = *std::max_element(row, row + std::min(bins, q_ > 0 ? q_ : 1));
    calReadStep_ = calReadStep_ + 1 == steps_ ? 0 : calReadStep_ + 1;
  }
  return wzNoError;
}

}  // namespace wz
