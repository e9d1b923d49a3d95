// The exports only this build has: the external reference, and the I/Q
// packet fetch of its own I/Q engine.

#include "kq/arm/core/kq_api_arm.h"
#include "kq/core/api/kq_api_frame.h"

using kq::AllPresent;
using kq::TableDevice;
using kq::WithOpenDevice;

kqStatus kqEnableExternalReference(int device) {
  return WithOpenDevice(device, [&](TableDevice& d, kq::Settings&) {
    // The link is the engine's while one runs.
    d.Abort();
    return d.SetExternalReference();
  });
}

kqStatus kqGetIQ_32f(int device, float* iq) {
  return kq::WithFetch(device, [&](TableDevice& d) {
    if (!AllPresent(iq)) return kqNullPtrErr;
    return d.GetIQ(iq);
  });
}
