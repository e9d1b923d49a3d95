// Device: the full-band stepped capture, reached outside Configure's mode
// gate. A configured capture puts the device in mode 3 without an I/Q engine,
// so the I/Q getters answer -8 until the next Abort or Configure, whose
// DestroyEngines also ends the capture's engine.

#include <span>

#include "zr/core/device/zr_device.h"

namespace zr {

ZrStatus Device::ConfigFullBandStepped(const ZrFullBandStep* steps, int count) {
  if (!IsIdleState()) return zrInvalidConfigurationErr;
  if (count < 1) return zrInvalidParameterErr;
  const std::span<const ZrFullBandStep> list(steps, static_cast<size_t>(count));
  // A ZR80 step past its image's 525 steps has no calibration to be tuned
  // and corrected with.
  if (const ZrStatus checked = CheckFullBandSteps(info_.deviceType, list); checked != zrNoError) return checked;

  // A failed power-on shows in the transport's status, and so in the capture.
  if (powerState_ != zrPowerStateOn) SendPowerState(zrPowerStateOn);
  const ZrStatus status = BuildFullBandSteppedEngine(PlanRecord(), fullBand_, list, *transport_, fullBandStepped_);
  if (status != zrNoError) return status;
  mode_ = zrModeIQStreaming;
  return zrNoError;
}

ZrStatus Device::InitFullBandStepped() {
  if (!fullBandStepped_) return zrInvalidConfigurationErr;
  return fullBandStepped_->StartAcquisition();
}

ZrStatus Device::FinishFullBandStepped(float* iq) {
  if (!fullBandStepped_) return zrInvalidConfigurationErr;
  return fullBandStepped_->FinishAcquisition(iq);
}

void Device::EndFullBandStepped() {
  fullBandStepped_.reset();
  if (mode_ == zrModeIQStreaming && !iqEngine_) mode_ = zrModeIdle;
}

}  // namespace zr
