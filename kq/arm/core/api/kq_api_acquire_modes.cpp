// The fetch only this build has: the I/Q packet of its own I/Q engine.

#include "kq/arm/core/kq_api_arm.h"
#include "kq/core/api/kq_api_frame.h"

using kq::AllPresent;
using kq::TableDevice;

kqStatus kqGetIQ_32f(int device, float* iq) {
  return kq::WithFetch(device, [&](TableDevice& d) {
    if (!AllPresent(iq)) return kqNullPtrErr;
    return d.GetIQ(iq);
  });
}
