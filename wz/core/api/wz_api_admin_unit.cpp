// Maintenance of the unit's stream and plans: the FPGA identification of the
// data trailers, the IF and LO offsets a service tool sets while it aligns a
// unit, and the release of the I/Q store.

#include "wz/core/api/wz_api_admin.h"

using wz::WithDevice;

wzStatus wzAdminGetFPGAid(int32_t device, uint32_t* id) {
  return WithDevice(device, [&](wz::Device& d) {
    if (id == nullptr) return wzNullPtrErr;
    *id = d.Decoder().FpgaWord();
    return wzNoError;
  });
}

wzStatus wzAdminSetIFOffset(int32_t device, double ifOffset, double loOffset, bool useIfOffset) {
  return WithDevice(device, [&](wz::Device& d) {
    if (!wz::Device::IsPlausibleIFOffset(ifOffset, loOffset)) return wzInvalidParameterErr;
    d.SetIFOffsetOverride(ifOffset, loOffset, useIfOffset);
    return wzNoError;
  });
}

wzStatus wzAdminFreeIQBuffer(int32_t device) {
  return WithDevice(device, [](wz::Device& d) { return d.FreeIQBuffer(); });
}
