/*
 * Turns I/Q settings into the numbers and command packets the engine runs on. PlanIQ fixes rate
 * and bandwidth, splits the decimation, then builds a start packet and a fetch packet; the engine
 * calls the stage helpers itself to design matching filters.
 */
#include "yq/engines/iq/iq_plan.h"

#include <algorithm>
#include <bit>

#include "yq/core/frontend/yq70_tuning.h"
#include "yq/engines/iq/iq_tuning_plan.h"

namespace yq {

namespace {

constexpr int kMaxHardwareDecimation = 4;
constexpr int kMaxStage1 = 16;
constexpr int kPlanPacketsPerTransferAtHw1 = 64;  // data packets + the aux packet
constexpr double kMinBandwidth = 1000.0;
// The unit's own filters pass this much of the full-rate stream, and this
// much per unit of rate once it decimates.
constexpr double kMaxBandwidthFullRate = 41.5e6;
constexpr double kMaxBandwidthPerDecimation = 50e6;

}  // namespace

void CalculateDecimation(int d, int& hw, int& sw) {
  if (d > kMaxHardwareDecimation) {
    hw = kMaxHardwareDecimation;
    sw = d / kMaxHardwareDecimation;
  } else {
    hw = d;
    sw = 1;
  }
}

// A software decimation of 128 gives stages of 16 and 8.
IQSoftwareStages SplitSoftwareDecimation(int sw) {
  if (sw <= kMaxStage1) return {sw, 1};
  return {kMaxStage1, sw / kMaxStage1};
}

// Each count is odd, so the delay of taps / 2 that the engine adds up is a whole number of
// samples.
int StageTaps(int factor) {
  if (factor <= 2) return 257;
  if (factor <= 4) return 513;
  if (factor <= 8) return 1025;
  return 2049;
}

void PlanIQ(IQSettings& settings, const SweepPlanDevice& device, const Corrections& corrections,
            YQ70Config& frontEnd, IQPlan& plan) {
  const int d = settings.decimation;
  settings.sampleRate = kSampleRate / d;
  const double widest = d == 1 ? kMaxBandwidthFullRate : kMaxBandwidthPerDecimation / d;
  // At decimation 65536 the widest band would be about 763 Hz, below the minimum; the inner max
  // keeps clamp's upper bound from falling under its lower one, which is undefined.
  settings.actualBandwidth = std::clamp(settings.bandwidth, kMinBandwidth, std::max(widest, kMinBandwidth));

  CalculateDecimation(d, plan.hwDecimation, plan.swDecimation);

  plan.start = CommandList{};
  plan.start.StartNewCommand();
  if (device.gpioPort == yqGPIOTriggerIn) plan.start.AddSetExtTriggerEdge(settings.extTriggerEdge);
  plan.patch = AddIQTuning(settings.centerFreq, GetBestRFAtten(device.rf), corrections, frontEnd, plan.start);
  // Hardware decimations 1, 2 and 4 become codes 1, 2 and 3. The start word follows the tuning
  // words, so the stream begins on a configured front end.
  plan.start.AddStartIQ(std::countr_zero(static_cast<unsigned>(plan.hwDecimation)) + 1);

  plan.fetch = CommandList{};
  plan.fetch.StartNewCommand();
  plan.fetch.AddFetchIQ(static_cast<unsigned>(kPlanPacketsPerTransferAtHw1 / plan.hwDecimation - 1), 1);
}

}  // namespace yq
