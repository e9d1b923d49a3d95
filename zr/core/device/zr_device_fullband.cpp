// ZrDevice: the full-band stepped capture, reached outside Configure's mode
// gate. A configured capture puts the device in mode 3 without an I/Q engine,
// so the I/Q getters answer -8 until the next Abort or Configure, whose
// DestroyEngines also ends the capture's engine.

#include <span>

#include "zr/core/device/zr_device.h"
#include "zr/engines/capture/fullband_stepped.h"
#include "zr/engines/capture/fullband_stepped_plan.h"
#include "zr/engines/sweep/sweep_plan_device.h"

ZrStatus ZrDevice::ConfigFullBandStepped(const ZrFullBandStep* steps, int count) {
  if (!IsIdleState()) return zrInvalidConfigurationErr;
  if (count < 1 || count > kMaxFullBandSteps) return zrInvalidParameterErr;
  const std::span<const ZrFullBandStep> list(steps, static_cast<size_t>(count));
  // A ZR80 step past its image's 525 steps has no calibration to be tuned
  // and corrected with.
  if (!FullBandStepsValid(info_.deviceType, list)) return zrInvalidParameterErr;

  // A failed power-on shows in the transport's status, and so in the capture.
  if (powerState_ != zrPowerStateOn) SendPowerState(zrPowerStateOn);
  fullBandStepped_.reset();
  std::unique_ptr<EngineFullBandStepped> engine;
  const ZrStatus status = ConfigureFullBandStepped(PlanRecord(), fullBand_, list, *transport_, engine);
  if (status != zrNoError) return status;
  fullBandStepped_ = std::move(engine);
  mode_ = zrModeIQStreaming;
  return zrNoError;
}

ZrStatus ZrDevice::InitFullBandStepped() {
  if (!fullBandStepped_) return zrInvalidConfigurationErr;
  return fullBandStepped_->StartAcquisition();
}

ZrStatus ZrDevice::FinishFullBandStepped(float* iq) {
  if (!fullBandStepped_) return zrInvalidConfigurationErr;
  return fullBandStepped_->FinishAcquisition(iq);
}
