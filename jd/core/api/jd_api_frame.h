#pragma once

// The frame of every export: no exception crosses the C interface
// (instrument/units/export_boundary.h). The library throws only when the
// system runs out of something (memory, a lock it cannot take); the export
// then reports that it could not do its work with the status of its kind:
// an open, jdPortOpenErr (its port could not be opened); a call on a device,
// jdCommErr (its exchange did not take place); a file call, false. The kit's
// frame (instrument/units/export_frame.h) gives one library one status per
// kind of exception, whatever the export: it would answer an open that
// throws with jdCommErr, so jd keeps this frame of its own.

#include "instrument/units/export_boundary.h"
#include "jd/core/api/device_table.h"
#include "jd/core/jd_api.h"

namespace jd {

using instrument::exportcheck::CatchAtBoundary;

// Looks the device up and runs body(Device&) inside the frame;
// jdInvalidDeviceErr when the index names no open slot.
template <typename Body>
JdStatus WithDevice(int device, Body&& body) noexcept {
  return CatchAtBoundary<jdCommErr>([&]() -> JdStatus {
    Device* slot = DeviceAt(device);
    if (slot == nullptr) {
      return jdInvalidDeviceErr;
    }
    return body(*slot);
  });
}

}  // namespace jd
