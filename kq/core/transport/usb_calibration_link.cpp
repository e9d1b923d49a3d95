// The calibration store over the analyzer's command link. Kept apart from
// corrections.cpp so that the store's own code links without the transport.

#include "kq/core/calibration/calibration_link.h"
#include "kq/core/calibration/corrections.h"
#include "kq/core/transport/device_interface.h"

namespace kq {

kqStatus Corrections::Initialize(const UnitIdentity& unit, DeviceInterface* link) {
  LinkCalibration<DeviceInterface> calibrationLink(*link);
  return Initialize(unit, calibrationLink);
}

}  // namespace kq
