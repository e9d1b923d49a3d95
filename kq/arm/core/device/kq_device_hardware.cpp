// The external reference: the one call outside a measurement that talks to
// the unit and only this build has.

#include "kq/arm/core/device/kq_device.h"

#include "kq/core/calibration/device_corr.h"

namespace kqarm {

kqStatus Device::SetExternalReference() {
  if (info_.deviceType == 3) return kqInvalidDeviceErr;
  const bool found = usb_.SetExtRef() != 0;
  // The unit is switched whatever it found, so the ratio of the internal
  // reference no longer applies.
  if (kq::DeviceCorr* model = corrections_.Model()) model->SetTimeBaseExternal();
  return found ? kqNoError : kqExternalReferenceNotFound;
}

}  // namespace kqarm
