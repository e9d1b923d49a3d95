/*
 * Fits the shared stream engine to this unit: it translates settings and plan into frame
 * parameters, supplies the stop command and maps warnings to status codes. The warning flags link
 * the two halves: OnAuxBlock sets them from the unit's status word, and FrameStatus takes and
 * clears them when a frame is reported.
 */
#include "yq/engines/realtime/realtime_engine.h"

#include <cstring>

#include "yq/core/aux/aux_data.h"
#include "yq/engines/sweep/sweep_plan_device.h"

namespace yq {

namespace {

instrument::RealTimeFrameParams FrameParams(const RealTimeSettings& s, const RealTimePlan& plan) {
  instrument::RealTimeFrameParams p;
  switch (s.scale) {
    case yqScaleLog: p.units = instrument::RealTimeFrameParams::Units::kDbm; break;
    case yqScaleLin: p.units = instrument::RealTimeFrameParams::Units::kMillivolts; break;
    default: p.units = instrument::RealTimeFrameParams::Units::kPower; break;
  }
  p.averaging = s.detector == yqDetectorAverage;
  p.range = s.range;
  p.reference = s.refLevel;
  // sweepSize and frameWidth are results of PlanRealTime, so the settings must have been through
  // it first; points equals binsPerColumn times frameWidth.
  p.points = s.sweepSize;
  p.frameWidth = s.frameWidth;
  p.binsPerColumn = plan.setup.binsPerColumn;
  p.levelOffset = plan.patch.gainOffset;
  return p;
}

}  // namespace

CommandList RealTimePolicy::StopCommand() {
  CommandList stop;
  stop.StartNewCommand();
  stop.AddStopIQ();
  return stop;
}

void RealTimePolicy::OnAuxBlock(EngineHost& host, const uint8_t* block, instrument::RealTimeWarnings& warnings) {
  // Copied out: the block sits in the transfer at the stream's alignment.
  AuxData aux;
  std::memcpy(&aux, block, sizeof aux);
  host.UpdateAuxData(aux);
  // The flags only latch: a later block with the bit clear does not reset them, so a brief
  // overflow still reaches the next FrameStatus.
  if ((aux.statusWord & aux::kAdcOverflow) != 0) warnings.adcOverflow.store(true, std::memory_order_relaxed);
  if ((aux.statusWord & aux::kDataLost) != 0) warnings.unitDataLoss.store(true, std::memory_order_relaxed);
}

int RealTimePolicy::FrameStatus(EngineHost& host, const DeviceInterface& transport,
                                instrument::RealTimeWarnings& warnings) {
  // All three are taken before the first return, or a warning hidden by a more urgent one would
  // surface on a later frame. With both data loss and overflow set, yqUncalData is returned and
  // the overflow is dropped.
  const bool overrun = warnings.hostOverrun.exchange(false, std::memory_order_relaxed);
  const bool lost = warnings.unitDataLoss.exchange(false, std::memory_order_relaxed);
  const bool overflow = warnings.adcOverflow.exchange(false, std::memory_order_relaxed);
  if (const int transfer = transport.TransferStatus(); transfer != yqNoError) return transfer;
  if (host.HasFramingIssues()) return yqFramingErr;
  if (lost) return yqUncalData;
  if (overrun) return yqCPULimited;
  if (overflow) return yqADCOverflow;
  if (host.StatusReader().TempWarning()) return yqTempDrift;
  return yqNoError;
}

RealTimeEngine::RealTimeEngine(EngineHost& host, const RealTimeSettings& settings, const RealTimePlan& plan)
    : engine_(host, host.Transport(), plan.start, plan.fetch, ConvertNativeWindowType(settings.window), plan.setup,
              FrameParams(settings, plan)) {}

YqStatus RealTimeEngine::GetFrame(RealTimeFrame& frame) {
  // The braces fill the output buffers by position, so their order matters; frame number and time
  // come back through the last two arguments.
  return static_cast<YqStatus>(engine_.GetFrame({frame.colorFrame, frame.alphaFrame, frame.sweepMin, frame.sweepMax},
                                                frame.frameCount, frame.timeStamp));
}

}  // namespace yq
