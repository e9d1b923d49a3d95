#include "zr/engines/iq_sweep_list/iq_sweep_list_plan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>

#include "zr/core/aux/aux_gps_reader.h"
#include "zr/core/calibration/corrections.h"
#include "zr/core/calibration/corrections_preselector.h"
#include "zr/core/frontend/lorf.h"
#include "zr/core/model/blocks.h"
#include "zr/core/model/frequency_range.h"
#include "zr/core/model/sampling.h"
#include "zr/engines/iq/iq_plan.h"
#include "zr/engines/iq/iq_plan_common.h"
#include "zr/engines/iq_sweep_list/iq_sweep_list_engine.h"
#include "zr/engines/sweep/sweep_plan.h"

namespace zr {

namespace {

// Units one packet may ask for: what one data transfer takes (1 MiB over
// USB, 2 MiB over the network).
constexpr int kMaxUnitsUSB = 128;
constexpr int kMaxUnitsNetwork = 256;
// A looped network step fetches at most this many I/Q units per repeat, so
// that with its aux unit a repeat fills one transfer at most.
constexpr int kMaxLoopIQUnits = kMaxUnitsNetwork - 1;
// The USB plan tunes the LO grid step below the frequency by this much.
constexpr double kUSBGridOffsetHz = 25e6;
// The network plan tunes as the I/Q plan at decimation 1 (200 MS/s).

// At least one step, none larger than the engine counts.
bool Plannable(const IQSweepListSettings& settings) {
  return !settings.steps.empty() &&
         std::all_of(settings.steps.begin(), settings.steps.end(), [](const IQSweepListStep& s) {
           return s.sampleCount <= IQSweepListEngine::kMaxStepSamples;
         });
}

int UnitsFor(uint32_t samples) {
  return static_cast<int>((int64_t{samples} + kUnitBlockSamples - 1) / kUnitBlockSamples);
}

// Samples in `units` blocks; a step holds at most kMaxStepSamples, well inside an int.
int32_t SamplesIn(int units) { return static_cast<int32_t>(units * kUnitBlockSamples); }

// The device record with the step's own attenuation and reference level.
// The steps carry no 1 dB attenuation flag: off.
SweepPlanDevice StepDevice(const SweepPlanDevice& device, const IQSweepListStep& step) {
  SweepPlanDevice d = device;
  d.rfConfig = RFConfig{step.atten, step.refLevel, false};
  return d;
}

// Up to 645 MHz with the preselector on: the filter for the step, and its
// offset (dB) for the level correction.
double StepPreselector(const SweepPlanDevice& device, double frequency, int loStep, LORFSetup& record) {
  if (!device.preselector || frequency > kPreselectorTopHz) return 0.0;
  record.preselector = 1;
  record.filter = GetBestPreselectorFilter(frequency, loStep);
  return device.corrections->GetPreselOffset(record.filter);
}

// Front-end words and IF taps of one step; returns the step's linear level
// correction.
float AddStepFrontEnd(const SweepPlanDevice& device, double frequency, int loStep, LORFSetup& record,
                      CommandList& list) {
  std::array<Cplx32f, kIFTapCount> taps{};
  const double ifGain = IFCorrections(device, loStep, taps);
  const double preselectorDb = StepPreselector(device, frequency, loStep, record);
  const float db = LevelOffset(device, loStep, record, ifGain, preselectorDb);
  device.frontEnd->ConfigureLORF(list, record);
  list.AddFIRCoeffs(static_cast<int>(record.band), static_cast<int>(record.ifPathOrSubBand), taps.data(),
                    device.IsZR90());
  return static_cast<float>(std::sqrt(std::pow(10.0, db / 10.0)));
}

// A USB packet asks for one transfer at most.
void NextPacketWhenFull(CommandList& list) {
  if (list.GetCurrent8kXferCount() >= static_cast<uint32_t>(kMaxUnitsUSB)) list.GotoNextCommandPacket();
}

CommandList OpenList() {
  CommandList list;
  list.AddUpdateAuxFromFX3Hack();
  list.AddDisableRealTime();
  return list;
}

ZrStatus Install(const SweepPlanDevice& device, SweepEngineHost& host, DeviceInterface& transport,
                 const IQSweepListSettings& settings, bool networked, IQSweepListPlan plan,
                 std::unique_ptr<IQSweepListEngine>& engine) {
  engine.reset();
  EnablePendingBandPower(*device.frontEnd, transport);
  instrument::IQSweepListOptions options;
  options.complexFloat = settings.dataType == zrDataType32fc;
  options.uncorrected = settings.uncorrected;
  options.shift = !networked;
  options.limits = {networked ? kMaxUnitsNetwork : kMaxUnitsUSB, true};
  host.GPSReader().SetSampleTime(1e9 / (networked ? kNetworkSampleRate : kBaseSampleRate));
  try {
    engine = std::make_unique<IQSweepListEngine>(host, transport, IQSweepListPolicy(networked), options,
                                                 std::move(plan.steps), plan.list);
  } catch (const std::exception&) {
    engine.reset();
    return zrAllocationErr;
  }
  return zrNoError;
}

}  // namespace

IQSweepListPlan PlanIQSweepListUSB(const SweepPlanDevice& device, const IQSweepListSettings& settings) {
  IQSweepListPlan plan;
  plan.list = OpenList();
  for (const IQSweepListStep& s : settings.steps) {
    const SweepPlanDevice stepDevice = StepDevice(device, s);
    const int units = UnitsFor(s.sampleCount);
    const int loStep = GetClosestLOStep(s.frequency + kUSBGridOffsetHz);
    double loMHz = 0.0, tuned = 0.0;
    int ncoWord = 0;
    GetLOParamsWithLOStep(s.frequency, loStep, loMHz, ncoWord, tuned);
    LORFSetup record = zr::TuningRecord(stepDevice, loStep * kLOStepHz, loMHz * 1e6, loStep, 5 * loStep);

    instrument::IQSweepListStepInfo info;
    info.correction = AddStepFrontEnd(stepDevice, s.frequency, loStep, record, plan.list);
    info.frequencyShift = static_cast<float>((s.frequency - tuned) / -kBaseSampleRate);
    plan.list.AddInitiateStreamingIQ(1, static_cast<uint16_t>(ncoWord), false);
    for (int u = 0; u < units; ++u) {
      plan.list.AddFetchStreamingIQ();
      NextPacketWhenFull(plan.list);
    }
    plan.list.AddFetchAux();
    NextPacketWhenFull(plan.list);
    plan.list.AddStopStreamingIQ();

    info.iqUnits = units;
    info.samplesCaptured = SamplesIn(units);
    info.samplesRequested = s.sampleCount;
    info.auxUnits = 1;
    info.repeats = 1;
    info.samplesPerRepeat = SamplesIn(units);
    plan.steps.push_back(info);
  }
  // Data move in whole 32 KiB: aux units fill the list's last one.
  while (!plan.steps.empty() && (plan.list.GetTotalXferCount() + plan.list.GetTotalAuxCount()) % 4 != 0) {
    plan.list.AddFetchAux();
    NextPacketWhenFull(plan.list);
    ++plan.steps.back().auxUnits;
  }
  plan.list.PruneLastCommand();
  return plan;
}

IQSweepListPlan PlanIQSweepListNet(const SweepPlanDevice& device, const IQSweepListSettings& settings) {
  IQSweepListPlan plan;
  plan.list = OpenList();
  for (const IQSweepListStep& s : settings.steps) {
    const SweepPlanDevice stepDevice = StepDevice(device, s);
    const int units = UnitsFor(s.sampleCount);
    const IQNetTuning tuning = GetIQNetTuning(s.frequency, kNetworkSampleRate);
    LORFSetup record =
        zr::TuningRecord(stepDevice, tuning.loHz - kLOStepHz, tuning.loHz, tuning.step, tuning.loIndex);

    instrument::IQSweepListStepInfo info;
    info.correction = AddStepFrontEnd(stepDevice, s.frequency, tuning.step, record, plan.list);
    info.frequencyShift = 0.0f;  // the 56-bit NCO tunes exactly
    plan.list.AddInitiateStreamingIQHiRes(1, static_cast<uint64_t>(tuning.tuningWord) * 256, false);
    info.samplesRequested = s.sampleCount;
    if (units < kMaxUnitsNetwork) {
      // One packet: the I/Q units and 1..4 aux units to a multiple of 4.
      int pad = static_cast<int>(NextMultipleOf(units, 4)) - units;
      if (pad == 0) pad = 4;
      plan.list.AddFetchStreamingIQ(units);
      plan.list.AddFetchAux(pad);
      plan.list.AddStopStreamingIQ();
      info.iqUnits = units;
      info.auxUnits = pad;
      info.repeats = 1;
      info.samplesPerRepeat = SamplesIn(units);
    } else {
      // Repeats of p I/Q units and one aux unit, p + 1 a multiple of 4 and
      // at most a transfer, enough of them to cover every unit asked for.
      plan.list.GotoNextCommandPacket();
      const int loops = (units + kMaxLoopIQUnits - 1) / kMaxLoopIQUnits;
      const int p = ((units + loops - 1) / loops) | 3;
      for (int k = 0; k < loops; ++k) {
        plan.list.AddStartLoopCommand(static_cast<uint16_t>(p + 1));
        plan.list.AddFetchStreamingIQ(p);
        plan.list.AddFetchAux(1);
        plan.list.GotoNextCommandPacket();
      }
      plan.list.AddStopLoopCommand();
      plan.list.AddStopStreamingIQ();
      info.iqUnits = p * loops;
      info.auxUnits = 1;
      info.repeats = loops;
      info.samplesPerRepeat = SamplesIn(p);
    }
    info.samplesCaptured = SamplesIn(info.iqUnits);
    plan.list.GotoNextCommandPacket();
    plan.steps.push_back(info);
  }
  plan.list.PruneLastCommand();
  return plan;
}

ZrStatus BuildIQSweepListEngineFromUSBPlan(const SweepPlanDevice& device, SweepEngineHost& host,
                                           DeviceInterface& transport, const IQSweepListSettings& settings,
                                           std::unique_ptr<IQSweepListEngine>& engine) {
  if (!Plannable(settings)) return zrInvalidConfigurationErr;
  return Install(device, host, transport, settings, false, PlanIQSweepListUSB(device, settings), engine);
}

ZrStatus BuildIQSweepListEngineFromNetPlan(const SweepPlanDevice& device, SweepEngineHost& host,
                                           DeviceInterface& transport, const IQSweepListSettings& settings,
                                           std::unique_ptr<IQSweepListEngine>& engine) {
  if (!Plannable(settings)) return zrInvalidConfigurationErr;
  return Install(device, host, transport, settings, true, PlanIQSweepListNet(device, settings), engine);
}

}  // namespace zr
