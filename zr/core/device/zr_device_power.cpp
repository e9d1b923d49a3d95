// Device power states, close, abort and preset.

#include <chrono>
#include <utility>

#include "zr/core/transport/device_interface.h"
#include "zr/core/device/zr_device.h"

namespace zr {

namespace {

// What an abort gives the realignment after a cut acquisition. A unit that
// answers needs about half a second: the drain's time-out, then up to four
// exchanges, as the unit sends its data in 32 KiB commits of four aux blocks.
// One that stopped answering would otherwise hold the abort for its sixteen
// exchanges (1.7 s). With the engines' teardown before it, the abort returns
// within a second.
constexpr std::chrono::milliseconds kAbortAlignmentBudget{700};

}  // namespace

ZrStatus Device::SendPowerState(ZrPowerState state) {
  transport_->SendCommands(state == zrPowerStateStandby ? standbyList_ : powerOnList_);
  powerState_ = state;
  return transport_->TransferStatus();
}

ZrStatus Device::SetPowerState(ZrPowerState state) {
  if (state == powerState_) return zrNoError;
  if (Busy()) return zrInvalidConfigurationErr;
  return SendPowerState(state);
}

ZrStatus Device::GetPowerState(ZrPowerState* state) const {
  *state = powerState_;
  return zrNoError;
}

void Device::InterruptFetches(bool fetchesInside) {
  // Cancelled first: a stopping engine joins threads that may wait on a
  // transfer.
  const bool cancelled = fetchesInside && transport_->CancelXfers();
  if (realTimeEngine_) realTimeEngine_->Interrupt();
  const bool cut = InterruptEngines();
  sweepCut_ = cut || cancelled;
}

ZrStatus Device::CloseDevice() {
  DestroyEngines();
  transport_->ResumeXfers();
  mode_ = zrModeIdle;
  // A unit already in standby is left alone; a failed send is not reported,
  // the device is going away either way.
  if (powerState_ != zrPowerStateStandby) SendPowerState(zrPowerStateStandby);
  return zrNoError;
}

ZrStatus Device::Abort() {
  DestroyEngines();
  transport_->ResumeXfers();
  mode_ = zrModeIdle;
  // A sweep cut short leaves the rest of what its packets asked for in the
  // unit, which the next acquisition would take as its own data. A failed
  // alignment stays in the transport's status, which the next call reports.
  if (std::exchange(sweepCut_, false)) {
    transport_->AlignXfers(instrument::stream_alignment::Budget(kAbortAlignmentBudget));
  }
  return zrNoError;
}

ZrStatus Device::Preset() {
  transport_->PresetDevice();
  return zrNoError;
}

}  // namespace zr
