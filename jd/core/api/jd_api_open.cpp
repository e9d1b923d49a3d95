// The exports that open and close a device, each inside the frame
// (jd_api_frame.h).

#include "jd/core/jd_api.h"

#include "jd/core/api/jd_api_frame.h"
#include "jd/core/api/device_table.h"

JdStatus jdOpenDevice(int comPort, int* device) {
  return jd::CatchAtBoundary<jdPortOpenErr>([&] { return jd::OpenIntoNextSlot(comPort, device); });
}

JdStatus jdCloseDevice(int device) {
  return jd::CatchAtBoundary<jdCommErr>([&] { return jd::CloseSlot(device); });
}
