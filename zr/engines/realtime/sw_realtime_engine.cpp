/*
 * Adapts the shared streaming engine to the zr transport, settings and status codes. The policy
 * supplies the stop command, reads the aux blocks and turns the collected warnings into a frame
 * status, while FrameParams translates the settings once at construction. GetFrame then only
 * forwards the caller's buffers.
 */
#include "zr/engines/realtime/sw_realtime_engine.h"

#include "platform/assert/always_assert.h"
#include "zr/core/settings/zr_models.h"

namespace zr {

CommandList SWRealTimePolicy::StopCommand() {
  CommandList stop;
  stop.AddStopStreamingIQ();
  return stop;
}

void SWRealTimePolicy::OnAuxBlock(SweepEngineHost& device, const uint8_t* block,
                                  instrument::RealTimeWarnings& warnings) {
  device.UpdateAuxData(*reinterpret_cast<const AuxData*>(block), false, false);
  const AuxStatusReader& status = device.StatusReader();
  // Raised but never cleared here, so a warning outlasts later aux blocks without one.
  if (status.ADCOverflow()) warnings.adcOverflow.store(true, std::memory_order_relaxed);
  if (status.DataLoss()) warnings.unitDataLoss.store(true, std::memory_order_relaxed);
}

int SWRealTimePolicy::FrameStatus(SweepEngineHost& device, const DeviceInterface& transport,
                                  instrument::RealTimeWarnings& warnings) {
  // Reading and clearing in one step keeps an overrun that is flagged at the same moment from
  // being lost; it is either merged now or left for the next call.
  if (warnings.hostOverrun.exchange(false, std::memory_order_relaxed)) {
    warnings.unitDataLoss.store(true, std::memory_order_relaxed);
  }
  return RealTimeFrameStatus(device, transport, warnings.adcOverflow, warnings.unitDataLoss);
}

instrument::RealTimeFrameParams FrameParams(const ZrRealTimeSettings& settings, const instrument::RealTimeSetup& setup,
                                          const PatchSetup& patch) {
  instrument::RealTimeFrameParams p;
  // Any scale other than zrScaleLin gives dBm.
  p.units = settings.scale == zrScaleLin ? instrument::RealTimeFrameParams::Units::kMillivolts
                                         : instrument::RealTimeFrameParams::Units::kDbm;
  p.averaging = settings.detector == zrDetectorAverage;
  p.range = settings.frameScale;
  p.reference = settings.frameRef;
  p.points = settings.sweepSize;
  p.frameWidth = settings.frameWidth;
  p.binsPerColumn = setup.binsPerColumn;
  p.levelOffset = patch.levelOffset;
  // This points into the caller's patch and copies nothing, so the returned parameters must not be
  // used for longer than `patch` lives. Null means no correction.
  p.correction = patch.useCorrection ? &patch.correction : nullptr;
  return p;
}

SWRealTimeEngine::SWRealTimeEngine(SweepEngineHost& device, DeviceInterface& transport, const CommandList& start,
                                   const CommandList& fetch, const ZrRealTimeSettings& settings,
                                   const instrument::RealTimeSetup& setup, const PatchSetup& patch)
    : engine_(device, transport, start, fetch, ConvertNativeWindowType(settings.window), setup,
              FrameParams(settings, setup, patch)) {
  ALWAYS_ASSERT("realtime_sw", fetch.GetCommandCount() >= 1);
}

ZrStatus SWRealTimeEngine::GetFrame(RealTimeFrame* frame) {
  ALWAYS_ASSERT("realtime_sw", frame != nullptr);
  // The cast is valid because the policy's stop and frame statuses are ZrStatus values carried as
  // int.
  return static_cast<ZrStatus>(engine_.GetFrame(
      {frame->density, frame->persistence, frame->minTrace, frame->maxTrace}, frame->frameNumber, frame->timestamp));
}

}  // namespace zr
