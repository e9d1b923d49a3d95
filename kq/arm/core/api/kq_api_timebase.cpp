// The external reference, the one timebase export of this build.

#include "kq/arm/core/kq_api_arm.h"
#include "kq/core/api/kq_api_frame.h"

using kq::TableDevice;
using kq::WithOpenDevice;

kqStatus kqEnableExternalReference(int device) {
  return WithOpenDevice(device, [&](TableDevice& d, kq::Settings&) {
    // The link is the engine's while one runs.
    d.Abort();
    return d.SetExternalReference();
  });
}
