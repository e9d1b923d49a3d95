// The self test: the built-in test signal measured through each path.

#include "kq/core/api/kq_api_frame.h"

using kq::AllPresent;
using kq::TableDevice;
using kq::WithOpenDevice;

kqStatus kqSelfTest(int device, kqSelfTestResults* results) {
  return WithOpenDevice(device, [&](TableDevice& d, kq::Settings&) {
    if (!AllPresent(results)) return kqNullPtrErr;
    d.Abort();
    const kqDeviceType type = d.Info().deviceType;
    // Only these models have the built-in test signal.
    if (type != 2 && type != 4) return kqInvalidDeviceErr;
    return d.SelfTest(results);
  });
}
