#include "zr/engines/full_band_stepped/full_band_stepped_plan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <system_error>

#include "platform/assert/always_assert.h"
#include "zr/core/calibration/cal_data.h"
#include "zr/core/calibration/corrections.h"
#include "zr/core/frontend/lorf.h"
#include "zr/core/model/blocks.h"
#include "zr/core/settings/zr_models.h"
#include "zr/engines/sweep/sweep_plan.h"
#include "zr/engines/sweep/sweep_plan_device.h"

namespace zr {

namespace {

constexpr const char* kFullBandPlanSource = "fullband_stepped_plan";

// A ZR80 image calibrates steps 0..524; the capture grid ends at 564.
constexpr int kLastZR80Step = kZR80Steps - 1;
constexpr int kLastZR90Step = 564;

constexpr int kBlockSamples = 8192;

// The front end of every step is programmed as for a sweep over steps 0..500
// (the ZR80 band logic reads that range), with automatic preselector choice.
constexpr int32_t kSweepingStepsMode = 1;
constexpr int32_t kAutomaticFilter = -1;
constexpr int32_t kSetupLastStep = 500;
constexpr int kLOIndexPerStep = 5;
// The IF correction of steps 4..16 uses the short table.
constexpr int kFirstShortTableStep = 4;
constexpr int kLastShortTableStep = 16;
// Clocks (4 ns) for the tuned front end to settle before the capture starts.
constexpr uint16_t kSettleClocks = 10000;

}  // namespace

bool FullBandStepsValid(ZrDeviceType type, std::span<const ZrFullBandStep> steps) {
  if (steps.empty() || steps.size() > kMaxFullBandSteps) return false;
  const int last = IsZR90(type) ? kLastZR90Step : kLastZR80Step;
  return std::all_of(steps.begin(), steps.end(),
                     [last](const ZrFullBandStep& s) { return s.index >= 0 && s.index <= last; });
}

FullBandConfig FullBandGeometry(int steps, int samplesPerStep) {
  const auto rounded = static_cast<int32_t>(NextMultipleOf(samplesPerStep, kBlockSamples));
  return {steps, samplesPerStep, rounded, static_cast<int32_t>(rounded / kUnitBlockSamples),
          static_cast<int32_t>(rounded * kIQSampleBytes)};
}

CommandList BuildFullBandStepList(const SweepPlanDevice& device, const FullBandSettings& settings,
                                  std::span<const ZrFullBandStep> steps) {
  ALWAYS_ASSERT(kFullBandPlanSource, FullBandStepsValid(device.deviceType, steps));
  const FullBandConfig geometry = FullBandGeometry(static_cast<int>(steps.size()), settings.samples);
  // Several steps in one capture cannot each wait for a trigger.
  const ZrTriggerType trigger = steps.size() > 1 ? zrTriggerTypeImm : settings.triggerType;

  CommandList list;
  list.AddUpdateAuxFromFX3Hack();
  list.AddDisableRealTime();
  list.AddConfigureDDRVideoTriggerLevel(static_cast<float>(std::pow(10.0, settings.videoTriggerLevel / 10.0)));

  std::array<Cplx32f, kIFTapCount> taps;
  GetNonCorrectedTaps(taps.data());
  for (size_t i = 0; i < steps.size(); ++i) {
    const int step = steps[i].index;
    const LOStepInfo lo = GetLOStepInfo(step);
    LORFSetup setup;
    setup.mode = kSweepingStepsMode;
    setup.reserved = 0;
    setup.rfHz = step * kLOStepHz;
    setup.loHz = lo.loMHz * 1e6;
    setup.atten = settings.atten;
    setup.gain = device.corrections->GetRoughGain(step);
    setup.preselector = device.preselector ? 1 : 0;
    setup.filter = kAutomaticFilter;
    setup.firstStep = 0;
    setup.lastStep = kSetupLastStep;
    setup.loIndex = kLOIndexPerStep * lo.step;
    device.frontEnd->ConfigureLORF(list, setup);

    if (settings.corrected == zrTrue) {
      double unusedGainDb = 0.0;
      const bool shortTable = step >= kFirstShortTableStep && step <= kLastShortTableStep;
      device.corrections->GetIFCorrections(step, taps.data(), shortTable, unusedGainDb);
    }
    list.AddFIRCoeffs(static_cast<int>(setup.band), static_cast<int>(setup.ifPathOrSubBand), taps.data(),
                      device.IsZR90());
    list.AddWait(kSettleClocks);
    list.AddInitiateFullBandIQ(trigger, settings.triggerTimeout);
    for (int s = 0; s < geometry.segments; ++s) list.AddFetchFullBandIQSegment(static_cast<uint16_t>(s));
    if (i + 1 < steps.size()) list.GotoNextCommandPacket();
  }
  return list;
}

ZrStatus BuildFullBandSteppedEngineFromPlan(const SweepPlanDevice& device, const FullBandSettings& settings,
                                            std::span<const ZrFullBandStep> steps, DeviceInterface& transport,
                                            std::unique_ptr<FullBandSteppedEngine>& engine) {
  engine.reset();
  const CommandList list = BuildFullBandStepList(device, settings, steps);
  // One packet per step is what the engine replays; a step whose words
  // overflowed its packet would lose its data transfer.
  ALWAYS_ASSERT(kFullBandPlanSource, list.GetCommandCount() == static_cast<int>(steps.size()));
  EnablePendingBandPower(*device.frontEnd, transport);
  try {
    engine = std::make_unique<FullBandSteppedEngine>(
        transport, list, FullBandGeometry(static_cast<int>(steps.size()), settings.samples));
  } catch (const std::bad_alloc&) {
    return zrAllocationErr;
  } catch (const std::system_error&) {  // no thread to be had
    return zrAllocationErr;
  }
  return zrNoError;
}

}  // namespace zr
