// Power, the IF self-calibration, the ports and the GPS export.

#include "wz/core/api/wz_api_frame.h"

using wz::WithDevice;

extern "C" {

wzStatus wzGetPowerState(int32_t device, int32_t* state) {
  return WithDevice(device, [&](wz::Device& d) {
    if (state == nullptr) return wzNullPtrErr;
    // The state is filled in although the call is refused: a unit other than the WZ50D reads as
    // kPowerOn together with wzNotSupportedErr.
    if (!d.IsWZ50D()) {
      *state = wz::kPowerOn;
      return wzNotSupportedErr;
    }
    return d.GetPowerState(*state);
  });
}

wzStatus wzSetPowerState(int32_t device, int32_t state) {
  return WithDevice(device, [&](wz::Device& d) {
    if (!d.IsWZ50D()) return wzNotSupportedErr;
    return d.SetPowerState(state);
  });
}

wzStatus wzSelfCal(int32_t device) {
  return WithDevice(device, [](wz::Device& d) {
    d.SelfCalIF();
    return wzNoError;
  });
}

wzStatus wzConfigureIO(int32_t device, uint32_t port1, uint32_t port2) {
  return WithDevice(device, [&](wz::Device& d) {
    // A unit that is not idle is refused before ConfigurePortIO is called, so its ports stay as
    // they were.
    if (!d.IsIdle()) return wzDeviceNotIdleErr;
    d.ConfigurePortIO(port1, port2, false);
    return wzNoError;
  });
}

// Both arguments are ignored, even a number that is not open.
wzStatus wzSyncCPUtoGPS(int32_t, int32_t) { return wzNotSupportedErr; }

}  // extern "C"
