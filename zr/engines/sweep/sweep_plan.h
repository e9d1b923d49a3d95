#pragma once

// The plan records every zr acquisition plan hands to its engine, and the LO
// grid and decimation helpers the plans share.
//
// LO grid: steps 39.0625 MHz apart; step s analyses the band centred on
// s x 39.0625 MHz (its grid frequency), with the LO and NCO word of
// GetLOStepInfo(s) (lorf.h). A streaming capture runs at 50 MS/s; of the N
// bins of a step's FFT (centre at bin N/2) the middle 25/32, exactly
// 39.0625 MHz, go into the trace, so consecutive steps tile the frequency
// axis without gap or overlap.

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "dsp/types.h"
#include "dsp/vector.h"
#include "instrument/base/plan_limits.h"
#include "zr/core/zr_api.h"

namespace zr {

inline constexpr double kLOStepHz = 39062500.0;
inline constexpr int kIFTapCount = 63;

// The fine LO grid, 7.8125 MHz: LO index k names the LO (k + 5) x 7.8125 MHz,
// so LO step s above 3 is LO index 5 s. The calibration LO offset counts it,
// and the plans that place their LO just above a band tune on it.
inline constexpr double kLOIndexHz = kLOStepHz / 5;

// An LO on the fine grid with the calibration step whose corrections serve it.
struct LOIndexTuning {
  double loHz = 0.0;
  int loIndex = 0;
  int correctionStep = 0;
};

// One capture step of a plan, with its level corrections.
struct PatchSetup {
  double loFrequencyMHz = 0.0;
  uint32_t ncoWord = 0;  // argument of CommandList::AddInitiateStreamingIQ
  std::array<Cplx32f, kIFTapCount> ifTaps{};  // IF correction filter, loaded with AddFIRCoeffs
  int32_t decimation = 1;                     // hardware decimation; 1 in the sweep plans
  double tunedFrequency = 0.0;                // Hz, RF at the NCO (I/Q and real-time plans)
  int32_t firstBin = 0;                       // first FFT bin of the step in the trace
  int32_t binCount = 0;                       // FFT bins of the step in the trace
  int32_t loStep = 0;                         // LO step (fast plan)
  float levelOffset = 0.0f;                   // dB added to every bin of the step
  bool useCorrection = false;                 // the per-bin correction applies
  // One value per FFT bin: dB to add, or linear factors for a linear sweep scale.
  DSP::Vector<float> correction;
};

// The plan of one sweep. A field a plan does not set is not read by its engine.
struct SweepSetup {
  int32_t fftSize = 0;       // N, a power of two
  int32_t windowLength = 0;  // n, even
  int32_t zeroPad = 0;       // N - n
  int32_t stepCount = 0;     // number of patches
  int32_t unitsPerPass = 0;  // normal: 8 KiB data units per capture pass; fast: result blocks per step
  int32_t passes = 1;        // 2 with spur rejection
  double vbwWeight = 1.0;    // min(VBW / RBW, 1)
  int32_t averages = 1;      // FFT blocks per pass
  int32_t usedBins = 0;
  int32_t firstUsedBin = 0;
  int32_t startBin = 0;      // first trace point, counted from the first patch's FFT bin 0
  float windowGainDb = 0.0f; // fast plan
  float fftGainDb = 0.0f;    // fast plan
  std::vector<PatchSetup> patches;  // one per capture step, in sweep order
};

// Whether a plan of `points` trace points, whose buffers take `bytes` in all,
// is within the bound every plan keeps (instrument/base/plan_limits.h). Both
// are doubles, computed before any cast to an integer: a NaN or a count past
// the bound is refused, never wrapped.
inline bool PlanWithinBound(double points, double bytes) {
  // A trace of under one point (a span of 0) still holds its buffers: they
  // are weighed whole.
  const double weighed = std::max(points, 1.0);
  return instrument::PlanFits(points, 0.0) && instrument::PlanFits(weighed, bytes / weighed);
}

// RoundToInt(f / 39.0625 MHz).
int GetClosestLOStepSweep(double frequencyHz);
// The calibration step of LO index `loIndex`: the nearest LO step, except
// for the two indices (788, 1403) that the calibration files under the step
// below.
int GetCorrectionStep(int loIndex);
// The fine-grid LO nearest `frequencyHz`, its index and calibration step.
LOIndexTuning GetLOIndexTuning(double frequencyHz);
// As GetClosestLOStepSweep, but below 165 MHz never above step 3.
int GetClosestLOStep(double frequencyHz);
// LO (MHz), NCO word and the frequency the NCO then tunes to (Hz) for a
// frequency analysed at LO step `step`, on the NCO's 244140.625 Hz grid.
void GetLOParamsWithLOStep(double frequencyHz, int step, double& loMHz, int& ncoWord, double& tunedHz);
// The same for the full-band captures, whose steps sit 62.5 MHz lower.
void GetFullBandLOParameters(double frequencyHz, int& step, double& loHz, int& ncoWord, double& tunedHz);
// center - span / 2.
double GetStartFreq(const ZrSweepSettings& settings);
// The trace length of the normal and fast sweeps: whole bins of the span,
// and at least the one at its start, so that a span of 0 (which the setter
// stores when both ends clamp to one frequency) or one narrower than a bin
// still gives a trace.
uint32_t SweepTracePoints(double span, double binSize);
// Hardware decimation 1..256 of the narrow-span sweep whose usable band
// (0.768 x the rate, halved per decimation) still covers the span.
int GetNarrowSweepDecimation(double sampleRate, double span);
// A power of two in 1..4096.
bool IsValidDecimation(int n);
// Splits a decimation into hardware (at most 8) and software stages.
void CalculateDecimation(int n, int& hw, int& sw);
// The first multiple of b at or above a; 0 when b is 0.
int64_t NextMultipleOf(int64_t a, int64_t b);
// The pass-through IF filter: tap 31 = 1 + 1j, all others 0.
void GetNonCorrectedTaps(Cplx32f* taps);

}  // namespace zr
