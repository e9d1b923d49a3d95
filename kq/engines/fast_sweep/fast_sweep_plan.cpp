#include "kq/engines/fast_sweep/fast_sweep_plan.h"

#include <algorithm>
#include <cmath>

#include "kq/core/model/sampling.h"
#include "kq/core/calibration/corrections.h"
#include "kq/core/settings/settings.h"

namespace kq {
namespace {

// The start and stop steps: the first step whose bins reach the start, the
// last whose bins reach the stop.
constexpr double kStartIndexOffset = 10760000.0;
constexpr double kStopIndexOffset = 10640000.0;
constexpr double kSegmentSpanHz = FastSweepPlan::kStepHz * FastSweepPlan::kStepsPerSegment;

constexpr double kStepHz = FastSweepPlan::kStepHz;
// The bins of step index i are centred at i x 200 kHz - kGridOriginHz.
constexpr double kGridOriginHz = 10700000.0;
constexpr double kIF0Hz = 10694444.44;
// The grid lies this far above the IF.
constexpr double kGridOffsetHz = 5555.56;
// Below this frequency the image side's LO is the primary one.
constexpr double kImageOwnLOMinFreq = 16.1e6;

int RoundToInt(double x) { return static_cast<int>(std::floor(x + 0.5)); }
double RoundToStep(double hz) { return std::floor(hz / kStepHz + 0.5) * kStepHz; }

}  // namespace

FastSweepPlan PlanFastSweep(double nativeStart, double nativeStop, double nativeSpan, bool reject) {
  FastSweepPlan plan;
  plan.startIndex = static_cast<int>(std::floor((nativeStart + kStartIndexOffset) / kStepHz));
  plan.stopIndex = static_cast<int>(std::ceil((nativeStop + kStopIndexOffset) / kStepHz));
  const int totalSteps = plan.stopIndex - plan.startIndex + 1;
  const int segmentCount = std::max(1, static_cast<int>(std::ceil(nativeSpan / kSegmentSpanHz)));
  plan.imageLead = reject ? FastSweepPlan::kStepsPerSegment : 0;

  const int firstStart = plan.startIndex - plan.imageLead;
  if (segmentCount == 1) {
    plan.segments.push_back({firstStart, totalSteps + plan.imageLead});
  } else {
    // Segments follow one another without a gap: the packets of the last
    // 107 steps stay in the ring across a segment boundary.
    plan.segments.push_back({firstStart, plan.imageLead + FastSweepPlan::kStepsPerSegment});
    for (int s = 1; s < segmentCount - 1; ++s) {
      plan.segments.push_back({plan.startIndex + s * FastSweepPlan::kStepsPerSegment, FastSweepPlan::kStepsPerSegment});
    }
    plan.segments.push_back({plan.startIndex + (segmentCount - 1) * FastSweepPlan::kStepsPerSegment,
                             totalSteps - FastSweepPlan::kStepsPerSegment * (segmentCount - 1)});
  }
  FastSweepPlan::Segment& first = plan.segments.front();
  if (first.firstIndex < FastSweepPlan::kLowestSteppedIndex) {
    plan.lowFreqSteps = FastSweepPlan::kLowestSteppedIndex - first.firstIndex;
    first.firstIndex = FastSweepPlan::kLowestSteppedIndex;
    first.steps -= plan.lowFreqSteps;
  }
  return plan;
}

int FastSweepPlan::LowestStoreBuffer() const { return std::min(0, kLowFreqBuffers - lowFreqSteps); }

int FastSweepPlan::StoreBuffers() const { return kLowFreqBuffers - LowestStoreBuffer(); }

FastBinPlan PlanFastBins(int fftSize, const Settings& settings, const Corrections& corrections, int startIndex) {
  FastBinPlan bins;
  bins.binsPerStep = fftSize < 2 ? 1 : RoundToInt(kStepHz / (kSampleRateHz / fftSize));
  const double exactBinWidth = kStepHz / bins.binsPerStep;
  bins.binSize = corrections.NativeToActualFreq(exactBinWidth);
  bins.sweepLength = RoundToInt(settings.span / bins.binSize);
  // The grid is on the unit's own frequency scale: the start is found on it
  // in native bins. An actual start measured against the native grid would be
  // off by (ratio - 1) x the frequency, so that at a ratio far from 1 no
  // step's bins reach the sweep at all.
  const double firstBinFreq = startIndex * kStepHz - kGridOriginHz - (bins.binsPerStep / 2) * exactBinWidth;
  const double nativeStart = corrections.ActualToNativeFreq(settings.startFreq);
  bins.startOffset = RoundToInt((nativeStart - firstBinFreq) / exactBinWidth);
  bins.startFreq = corrections.NativeToActualFreq(firstBinFreq) + bins.startOffset * bins.binSize;
  return bins;
}

void FastBinPlan::CorrectionsAt(Corrections& corrections, int atten, int gain, int i, double* primary,
                                double* image) const {
  const int half = binsPerStep / 2;
  // Output bin 0 is the start offset's bin within its step.
  int j = (startOffset + i) % binsPerStep;
  if (j < 0) j += binsPerStep;
  const double f = startFreq + i * binSize;
  // Each side's bin lies this far from its IF centre; the band is looked up
  // on the LO of each side.
  const double primaryOffset = (j - half) * binSize - kGridOffsetHz;
  const double primaryLO = RoundToStep(f - primaryOffset + kIF0Hz);
  *primary = corrections.GetCorrectionAt(f, atten, gain, 1, primaryOffset, corrections.GetBand(primaryLO));
  const double imageOffset = (half - j) * binSize - kGridOffsetHz;
  const double imageLO = f >= kImageOwnLOMinFreq ? RoundToStep(f + imageOffset - kIF0Hz) : primaryLO;
  *image = corrections.GetCorrectionAt(f, atten, gain, 1, imageOffset, corrections.GetBand(imageLO));
}

}  // namespace kq
