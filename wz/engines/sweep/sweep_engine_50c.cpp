/*
 * Joins processed step rows into the sweep's output traces. The 50C engine corrects the rows, then
 * either fills the gap in shifted band-zero steps or folds overlapping steps together, all in
 * place in the shared trace buffers, and copies out from the start bin. The band-zero calibration
 * engine bypasses this path and processes the first input row twice, once for each IF half.
 */
#include <algorithm>

#include "dsp/statistics.h"

#include "wz/engines/sweep/sweep_engine_models.h"

namespace wz {

SweepEngine50C::SweepEngine50C(const SweepInfo* info, const Settings* settings) : SweepEngine(info, settings) {}

void SweepEngine50C::FinishStandardSweep(const std::vector<double>& corrections) {
  for (int s = 0; s < steps_; ++s) {
    if (!WaitProcessed(s)) return;
    Correct(s, corrections);
    const StepPlan& step = plan_[static_cast<size_t>(s)];
    // A band-zero step shifted down by its bin offset has no data in its
    // second eighth: repeat the first.
    if (step.band == 0 && step.binOffset != 0) {
      // Runs after Correct, so the repeated eighth carries the corrections of the bins it was
      // copied from.
      std::copy_n(MinRow(s), w_, MinRow(s) + w_);
      std::copy_n(MaxRow(s), w_, MaxRow(s) + w_);
    }
  }
}

void SweepEngine50C::FinishNoiseRejectSweep(const std::vector<double>& corrections) {
  if (!CorrectionPass(corrections)) return;
  for (ZeroedArray<double>* trace : {&minTrace_, &maxTrace_}) {
    double* t = trace->data();
    for (int k = 0; k + 1 < steps_; ++k) {
      if (k == 0 && sweepBand_ == 0) {
        // Band zero is sampled directly and has no image to reject.
        std::copy_n(t + q_, w_, t);
        continue;
      }
      // Keeps the smaller of row k's upper half and row k + 1's lower half. Rows lie q_ apart and
      // results w_ apart, so writing in place stays behind the reads: with q_ = 2 * w_, k = 1
      // reads at 3 * w_ and 4 * w_ and writes at w_.
      DSP::MinEvery_64f(t + q_ * k + w_, t + q_ * (k + 1), t + w_ * k, w_);
    }
  }
}

template <typename T>
wzStatus SweepEngine50C::CopySweep(T* min, T* max, const std::vector<double>& corrections) {
  FinishSweep(corrections);
  // On failure min and max stay untouched.
  if (const wzStatus finished = FinishStatus(); finished != wzNoError) return finished;
  CopyOut(min, max, startBin_, sweepLength_);
  return wzNoError;
}

wzStatus SweepEngine50C::GetSweep(float* min, float* max, const std::vector<double>& corrections) {
  return CopySweep(min, max, corrections);
}

wzStatus SweepEngine50C::GetSweep(double* min, double* max, const std::vector<double>& corrections) {
  return CopySweep(min, max, corrections);
}

BandZeroCalEngine50C::BandZeroCalEngine50C(const SweepInfo* info, const Settings* settings)
    : SweepEngine(info, settings),
      halves_(settings_, info),
      halfMin_(static_cast<size_t>(2 * q_)),
      halfMax_(static_cast<size_t>(2 * q_)) {}

wzStatus BandZeroCalEngine50C::GetSweep(double* min, double* max, const std::vector<double>&) {
  if (!WaitProcessed(0)) return FinishStatus();
  const int units = settings_.videoUnits;
  const int detector = settings_.detector;
  halves_.Process(InputRow(0), halfMin_.data(), halfMax_.data(), -n_ / 8, units, detector, kScaleDb, false);
  halves_.Process(InputRow(0), halfMin_.data() + q_, halfMax_.data() + q_, n_ / 8, units, detector, kScaleDb,
                  false);
  // A negative length copies nothing, and a long one stops at the 2 * q_ values held.
  const size_t count = std::min(static_cast<size_t>(std::max(sweepLength_, 0)), halfMin_.size());
  if (min != nullptr) std::copy_n(halfMin_.begin(), count, min);
  if (max != nullptr) std::copy_n(halfMax_.begin(), count, max);
  return wzNoError;
}

}  // namespace wz
