#include "yq/core/frontend/yq70_tuning.h"

#include "dsp/scalar.h"
#include "platform/assert/always_assert.h"
#include "yq/core/frontend/yq70_config.h"

namespace yq {

namespace {

constexpr const char* kTuningSource = "yq70_tuning";

constexpr int kLowFreqSteps = 10;
// The direct path's channel words count down from the converter's rate
// (122.88 MHz = 128 channels).
constexpr int kDirectPathChannels = 128;
// The IF of a sweep step (23.04 MHz) plus two channels: the offset between an
// I/Q centre and the LO channel that keeps it near the 23.04 .. 26.88 MHz IF.
constexpr double kIQLOOffset = 24.96e6;
constexpr int kIQChannelBase = 26;  // kIQLOOffset in channels
// Step 1 is the direct path's band; the mixer's bands start at step 2.
constexpr int kFirstMixerStep = 2;

// The step that sets the band and the calibration of an I/Q stream tuned to
// `tuned` on LO channel k. It is the sweep step whose LO is at or above
// channel k, as long as that step's band passes `tuned`; near a band's lower
// edge (and across the low-frequency map, whose rows do not follow the
// 30.72 MHz grid) that step belongs to the band above, whose filters would
// take the wanted centre away, and the step whose range holds `tuned` is
// used instead.
int StepFor(int k, double tuned) {
  int step = (k + 7) / 8;
  if (YQ70Config::BandNumber(GetLOStep(step).rfCentre) == YQ70Config::BandNumber(tuned)) return step;
  while (step > kFirstMixerStep && GetLOStep(step).lowEdge > tuned) --step;
  return step;
}

}  // namespace

const LOStep YQ70LowFreqLOMap[11] = {
    {0, 0, 0, 0, 0, 0},
    {61.44e6, 23.04e6, 0, 38.4e6, 0.125, 0.625},
    {69.12e6, 46.08e6, 38.4e6, 61.44e6, 0.375, 0.375},
    {99.84e6, 76.8e6, 61.44e6, 92.16e6, 0.25, 0.5},
    {130.56e6, 107.52e6, 92.16e6, 122.88e6, 0.25, 0.5},
    {161.28e6, 138.24e6, 122.88e6, 153.6e6, 0.25, 0.5},
    {192.0e6, 168.96e6, 153.6e6, 184.32e6, 0.25, 0.5},
    {222.72e6, 199.68e6, 184.32e6, 215.04e6, 0.25, 0.5},
    {253.44e6, 230.4e6, 215.04e6, 245.76e6, 0.25, 0.5},
    {284.16e6, 261.12e6, 245.76e6, 276.48e6, 0.25, 0.5},
    {307.2e6, 284.16e6, 276.48e6, 299.52e6, 0.375, 0.375},
};

LOStep GetLOStep(int step) {
  ALWAYS_ASSERT(kTuningSource, step >= 1);
  if (step <= kLowFreqSteps) return YQ70LowFreqLOMap[step];
  const double lo = step * kLOStepHz;
  const double centre = lo - kSweepChannel * kChannelHz;
  const double halfSpan = kSampleRate / 4;
  return {lo, centre, centre - halfSpan, centre + halfSpan, 0.25, 0.5};
}

int GetClosestLOStepIQ(double f) { return DSP::RoundToInt(f / kIQLOChannelHz); }

YqStatus GetIQTuning(double centre, IQTuning& tuning) {
  YqStatus status = yqNoError;
  if (!(centre >= kMinFreq)) {
    centre = kMinFreq;
    status = yqSettingClamped;
  } else if (centre > kMaxFreq) {
    centre = kMaxFreq;
    status = yqSettingClamped;
  }

  // The direct path serves every centre whose channel lies inside its band
  // (step 1's range, below 38.4 MHz); the mixer's lowest band starts there.
  const int n = DSP::RoundToInt(centre / kChannelHz);
  const LOStep& direct = YQ70LowFreqLOMap[1];
  if (n * kChannelHz < direct.highEdge) {
    tuning = {1, direct.loFreq, direct.rfCentre, kDirectPathChannels - n, n * kChannelHz, 1};
    return status;
  }

  const int k = GetClosestLOStepIQ(centre + kIQLOOffset);
  const int m = DSP::RoundToInt((centre + kIQLOOffset) / kChannelHz);
  const double tuned = m * kChannelHz - kIQLOOffset;
  const int stepNumber = StepFor(k, tuned);
  tuning.step = stepNumber;
  tuning.loFreq = k * kIQLOChannelHz;
  tuning.rfFreq = GetLOStep(stepNumber).rfCentre;
  tuning.channel = 4 * k - m + kIQChannelBase;
  tuning.tunedFreq = tuned;
  tuning.correctionChannel = k;
  return status;
}

}  // namespace yq
