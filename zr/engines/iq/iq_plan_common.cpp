/*
 * Works out the tuning, filtering and level steps that an I/Q plan strings together before its
 * engine is built. OpenPlan has to run first, because ApplyPreselector tests the band against the
 * bandwidth it has clamped. TuningRecord fills a front-end record, ApplyPreselector may change its
 * filter and gain, and AddFrontEnd turns the result into start commands.
 */
#include "zr/core/model/frequency_range.h"
#include "zr/engines/iq/iq_plan_common.h"

#include <algorithm>

#include "zr/core/calibration/corrections.h"
#include "zr/core/calibration/corrections_preselector.h"
#include "zr/core/frontend/lorf.h"

namespace zr {

namespace {

constexpr int kTopPreselectorFilter = 10;
constexpr int kLastStepOfTopFilter = 16;
// The last step field of a single-frequency record (read only in sweeps).
constexpr int kSingleStepLastStep = 500;
constexpr int kSingleFrequencyMode = 3;

}  // namespace

Split OpenPlan(IQSettings& settings, double baseRate, double maxBandwidth) {
  Split split;
  CalculateDecimation(settings.decimation, split.hw, split.sw);
  settings.sampleRate = baseRate / settings.decimation;
  // The limits follow the output rate set just above: at 50 MS/s the floor is 0.5 MHz.
  // maxBandwidth must not lie below that floor, or std::clamp is undefined.
  settings.bandwidth = std::clamp(settings.bandwidth, 0.01 * settings.sampleRate, maxBandwidth);
  return split;
}

LORFSetup TuningRecord(const SweepPlanDevice& device, double gridHz, double loHz, int step, int loIndex) {
  LORFSetup record;
  record.mode = kSingleFrequencyMode;
  record.rfHz = gridHz;
  record.loHz = loHz;
  record.atten = device.corrections->GetBestRFAtten(device.rfConfig);
  record.gain = device.corrections->GetRoughGain(step);
  record.preselector = 0;
  record.filter = -1;
  record.firstStep = 0;
  record.lastStep = kSingleStepLastStep;
  record.loIndex = loIndex;
  return record;
}

ZrStatus ApplyPreselector(const SweepPlanDevice& device, const IQSettings& settings, bool stepFollows,
                          int& step, LORFSetup& record, double& levelOffsetDb) {
  // Leaving here keeps TuningRecord's values, preselector 0 and filter -1, and adds nothing to the
  // level.
  if (!device.preselector || settings.center > kPreselectorTopHz) return zrNoError;
  record.preselector = 1;
  record.filter = GetBestPreselectorFilter(settings.center, step);
  // Step 18 with filter 10, for example, takes step 16's gain; with stepFollows the caller's step
  // becomes 16 too, so a later LevelOffset looks up that step's RF correction.
  if (step > kLastStepOfTopFilter && record.filter == kTopPreselectorFilter) {
    record.gain = device.corrections->GetRoughGain(kLastStepOfTopFilter);
    if (stepFollows) step = kLastStepOfTopFilter;
  }
  levelOffsetDb += device.corrections->GetPreselOffset(record.filter);
  double low = 0.0, high = 0.0, binWidth = 0.0;
  zrCalGetPreselectFilterInfo(record.filter, low, high, binWidth);
  const double half = settings.bandwidth / 2.0;
  // A 20 MHz band centred on 100 MHz needs a filter covering 90 to 110 MHz; edges that just touch
  // still pass.
  return (high < settings.center + half || low > settings.center - half) ? zrSpanLimited : zrNoError;
}

double IFCorrections(const SweepPlanDevice& device, int step, std::array<Cplx32f, kIFTapCount>& ifTaps) {
  double ifGain = 0.0;
  device.corrections->GetIFCorrections(step, ifTaps.data(), true, ifGain);
  return ifGain;
}

float LevelOffset(const SweepPlanDevice& device, int step, const LORFSetup& record, double ifGainDb,
                  double preselectorDb) {
  return static_cast<float>(ifGainDb + (device.corrections->GetRFCorrection(record.atten, step) + preselectorDb));
}

void AddFrontEnd(const SweepPlanDevice& device, const GPIOSwitchState& gpioSwitching, const IQSettings& settings,
                 LORFSetup& record, const std::array<Cplx32f, kIFTapCount>& ifTaps, CommandList& start) {
  start.AddConfigureExternalTriggerEdge(settings.triggerEdge);
  device.frontEnd->ConfigureLORF(start, record);
  // TuningRecord leaves band and ifPathOrSubBand unset, so they are read only after ConfigureLORF
  // has had the record.
  start.AddFIRCoeffs(static_cast<int>(record.band), static_cast<int>(record.ifPathOrSubBand), ifTaps.data(),
                     device.IsZR90());
  if (gpioSwitching.enabled) start.AddSetGPIOSwitching(gpioSwitching);
}

}  // namespace zr
