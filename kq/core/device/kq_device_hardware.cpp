// The calls that talk to the unit outside a measurement that only this build
// has: tracking generator and reference.

#include "kq/core/device/kq_device.h"
#include "kq/core/transport/tracking_generator.h"

namespace kq {
namespace {

constexpr int kTimebaseOut = 1;
constexpr int kExternalReferenceIn = 2;

bool IsKQ30(int type) { return type == 3 || type == 4; }

}  // namespace

// ------------------------------------------------------- tracking generator

kqStatus Device::AttachTg() { return usb_.TG().Connect() ? kqNoError : kqTgNotConnectedErr; }

bool Device::IsTgAttached() { return usb_.TG().IsConnected(); }

kqStatus Device::SetTg(double freq, double ampl) {
  if (mode_ == kModeTgSweep) return kqDeviceNotConfiguredErr;
  return static_cast<kqStatus>(usb_.TG().SetTgFreqAmpl(freq, ampl));
}

kqStatus Device::SetTgReference(int reference) {
  if (mode_ == kModeTgSweep) return kqDeviceNotConfiguredErr;
  return static_cast<kqStatus>(usb_.TG().SetRef(reference));
}

kqStatus Device::GetTgFreqAmpl(double* freq, double* ampl) {
  if (mode_ == kModeTgSweep) return kqDeviceNotConfiguredErr;
  return static_cast<kqStatus>(usb_.TG().GetTgFreqAmpl(freq, ampl));
}

// ---------------------------------------------------------------- reference

kqStatus Device::SetTimebase(int timebase) {
  // The unit keeps a reference mode until its channels are closed.
  if (usb_.ReferenceModeSet()) return kqNoError;
  if (timebase == kExternalReferenceIn) return SetReferenceExternalIn();
  if (timebase != kTimebaseOut) return kqInvalidParameterErr;
  if (!IsKQ30(info_.deviceType)) return kqInvalidDeviceErr;
  usb_.SetKQ30TimebaseOut();
  return usb_.ReferenceModeSet() ? kqNoError : kqInvalidParameterErr;
}

kqStatus Device::SetReferenceExternalIn() {
  if (info_.deviceType == 3) return kqInvalidDeviceErr;
  if (usb_.SetExtRef() == 0) return kqExternalReferenceNotFound;
  // The reference is exact: no timebase correction applies any more.
  SetTimebaseCorrection(1.0);
  return kqNoError;
}

}  // namespace kq
