#pragma once

// The models' sweep engines: how each joins its processed steps into traces.
//
// SweepEngine50A: the first C rows are the residual look-aside steps; the
// finisher patches each target step with the clean part of its look-aside
// row, and the sweep output starts after them. GetCalSweep reads the
// largest value of each step for the IF self-calibration.
// SweepEngine50C (WZ50C and WZ50D): a band-zero step that was shifted by a
// bin offset repeats its first eighth where the shift left no data.
// BandZeroCalEngine50C: one step of band zero, both IF halves side by side,
// uncorrected.

#include "wz/engines/sweep/sweep_engine.h"

namespace wz {

class SweepEngine50A final : public SweepEngine {
 public:
  static constexpr int kCalPoints = 288;

  SweepEngine50A(const SweepInfo* info, const Settings* settings, const ResidualInfo* residuals);
  ~SweepEngine50A() override = default;

  wzStatus GetSweep(float* min, float* max, const std::vector<double>& corrections) override;
  wzStatus GetSweep(double* min, double* max, const std::vector<double>& corrections) override;
  // The largest value of each of 288 steps in turn (max trace, first Q
  // bins). 0, -3 when the engine was stopped meanwhile, -15 when a step
  // did not come within kProcessingBound.
  wzStatus GetCalSweep(double* out);

 private:
  void FinishStandardSweep(const std::vector<double>& corrections) override;
  void FinishNoiseRejectSweep(const std::vector<double>& corrections) override;
  template <typename T>
  wzStatus CopySweep(T* min, T* max, const std::vector<double>& corrections);

  ResidualInfo residuals_;
  int calReadStep_ = 0;
};

class SweepEngine50C final : public SweepEngine {
 public:
  SweepEngine50C(const SweepInfo* info, const Settings* settings);
  ~SweepEngine50C() override = default;

  wzStatus GetSweep(float* min, float* max, const std::vector<double>& corrections) override;
  wzStatus GetSweep(double* min, double* max, const std::vector<double>& corrections) override;

 private:
  void FinishStandardSweep(const std::vector<double>& corrections) override;
  void FinishNoiseRejectSweep(const std::vector<double>& corrections) override;
  template <typename T>
  wzStatus CopySweep(T* min, T* max, const std::vector<double>& corrections);
};

class BandZeroCalEngine50C final : public SweepEngine {
 public:
  BandZeroCalEngine50C(const SweepInfo* info, const Settings* settings);
  ~BandZeroCalEngine50C() override = default;

  // Nothing: this engine gives its sweep in double precision only.
  wzStatus GetSweep(float*, float*, const std::vector<double>&) override { return wzNoError; }
  // Step 0's two IF halves in dBm, N/2 values, without corrections.
  wzStatus GetSweep(double* min, double* max, const std::vector<double>& corrections) override;

 private:
  void FinishStandardSweep(const std::vector<double>&) override {}
  void FinishNoiseRejectSweep(const std::vector<double>&) override {}

  // Built with the engine, so that a sweep allocates nothing.
  VideoIIR halves_;
  std::vector<double> halfMin_;
  std::vector<double> halfMax_;
};

}  // namespace wz
