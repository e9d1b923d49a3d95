// Device: reference selection, reference output and the timebase DAC value.

#include "zr/core/transport/device_interface.h"
#include "zr/core/device/zr_device.h"

namespace zr {

namespace {

// The reference setters: idle units only, and a value already in place is
// not sent again.
template <typename Field, typename Value, typename Send>
ZrStatus ChangeWhenIdle(bool idle, Field& field, Value value, Send&& send) {
  if (!idle) return zrInvalidConfigurationErr;
  if (field == value) return zrNoError;
  field = value;
  return send();
}

}  // namespace

uint16_t Device::RecalibrateDac() {
  const auto dac = static_cast<uint16_t>(timebaseDac_.load() + corrections_.GetFreqTuneOffset());
  dacSent_.store(dac);
  return dac;
}

ZrStatus Device::SendAndReport(const CommandList& list) {
  transport_->SendCommands(list);
  return transport_->TransferStatus();
}

ZrStatus Device::SendReferences() {
  CommandList list;
  list.AddSetReferences(refOut_, reference_, gpsTimebaseUpdate_.load(), dacSent_.load());
  return SendAndReport(list);
}

ZrStatus Device::EnableReferenceOut(ZrBool enabled) {
  return ChangeWhenIdle(IsIdleState(), refOut_, enabled, [this] { return SendReferences(); });
}

ZrStatus Device::SetReference(ZrReference reference) {
  return ChangeWhenIdle(IsIdleState(), reference_, reference, [this] { return SendReferences(); });
}

ZrStatus Device::SetGPSTimebaseUpdate(ZrBool enabled) {
  return ChangeWhenIdle(IsIdleState(), gpsTimebaseUpdate_, enabled, [this] { return SendReferences(); });
}

ZrStatus Device::GetReferenceOutState(ZrBool* enabled) const {
  *enabled = refOut_;
  return zrNoError;
}

ZrStatus Device::GetReference(ZrReference* reference) const {
  if (reference != nullptr) *reference = reference_;
  return zrNoError;
}

ZrStatus Device::GetGPSTimebaseUpdate(ZrBool* enabled) const {
  if (enabled != nullptr) *enabled = gpsTimebaseUpdate_.load();
  return zrNoError;
}

void Device::UpdateDeviceTimebase() {
  // While GPS disciplines the timebase the unit keeps its own DAC value.
  if (gpsReader_.IsGPSDataValid() && gpsTimebaseUpdate_.load() == zrTrue) return;
  RecalibrateDac();
  SendReferences();
}

}  // namespace zr
