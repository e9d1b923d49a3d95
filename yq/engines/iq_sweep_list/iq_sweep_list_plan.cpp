#include "yq/engines/iq_sweep_list/iq_sweep_list_plan.h"

#include <cmath>

#include "yq/core/frontend/yq70_tuning.h"
#include "yq/core/model/sampling.h"
#include "yq/engines/iq/iq_tuning_plan.h"
#include "yq/engines/iq_sweep_list/iq_sweep_list_engine.h"

namespace yq {

namespace {

// Most data and aux packets one command packet asks for: the transfer thread
// takes whole packets into transfers of at most 128 packets, of which up to
// three may still be owed to the steps before.
constexpr uint32_t kMaxPacketsPerCommand = 124;
constexpr int kFetchWords = 5;
constexpr int kStopWords = 1;
constexpr int kPacketsPerChunk = 4;  // one 32 KiB transfer unit
constexpr int kFullRateStart = 1;    // the start word's code for no decimation

// Starts a new command packet unless `words` more fit the current one.
void EnsureRoom(CommandList& list, int words) {
  if (list.WordsLeftInCommand() < words) list.StartNewCommand();
}

void AddFetch(CommandList& list, unsigned dataPackets, unsigned auxPackets) {
  if (list.GetCurrent8kXferCount() + dataPackets + auxPackets > kMaxPacketsPerCommand) list.StartNewCommand();
  EnsureRoom(list, kFetchWords);
  list.AddFetchIQ(dataPackets, auxPackets);
}

}  // namespace

YqStatus PlanIQSweepList(const IQSweepListSettings& settings, const SweepPlanDevice& device,
                         const Corrections& corrections, YQ70Config& frontEnd, IQSweepListPlan& plan) {
  plan = IQSweepListPlan{};
  if (settings.steps.empty()) return yqInvalidConfigurationErr;
  for (const IQSweepListStep& step : settings.steps) {
    if (step.sampleCount > IQSweepListEngine::kMaxStepSamples) return yqInvalidConfigurationErr;
  }

  const int atten = GetBestRFAtten(device.rf);
  int64_t totalPackets = 0;
  plan.steps.reserve(settings.steps.size());
  for (const IQSweepListStep& step : settings.steps) {
    const int dataPackets = static_cast<int>((step.sampleCount + kSamplesPerDataPacket - 1) / kSamplesPerDataPacket);
    plan.list.StartNewCommand();
    const PatchSetup tuning = AddIQTuning(step.frequency, atten, corrections, frontEnd, plan.list);
    plan.list.AddStartIQ(kFullRateStart);
    for (int k = 0; k < dataPackets; ++k) AddFetch(plan.list, 1, 0);
    AddFetch(plan.list, 0, 1);
    EnsureRoom(plan.list, kStopWords);
    plan.list.AddStopIQ();
    totalPackets += dataPackets + 1;

    instrument::IQSweepListStepInfo info;
    info.iqUnits = dataPackets;
    info.samplesCaptured = dataPackets * kSamplesPerDataPacket;
    info.samplesRequested = step.sampleCount;
    info.auxUnits = 1;
    info.correction = static_cast<float>(std::pow(10.0, tuning.gainOffset / 20.0));
    info.frequencyShift = static_cast<float>((tuning.tunedFreq - step.frequency) / kSampleRate);
    info.repeats = 1;
    info.samplesPerRepeat = info.samplesCaptured;
    plan.steps.push_back(info);
  }
  for (; totalPackets % kPacketsPerChunk != 0; ++totalPackets) {
    AddFetch(plan.list, 0, 1);
    ++plan.steps.back().auxUnits;
  }
  return yqNoError;
}

}  // namespace yq
