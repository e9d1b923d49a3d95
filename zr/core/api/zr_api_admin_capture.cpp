// zrAdmin exports of the network link, the capture memory check, the
// full-band stepped capture in three calls, and the 1 dB attenuator.

#include "zr/core/transport/command_list.h"
#include "zr/core/maintenance/ddr_check.h"
#include "zr/core/api/zr_api_frame.h"
#include "zr/engines/full_band_stepped/full_band_stepped_plan.h"

// The exports stay at global scope, as C functions; what they call is the
// library's.
using namespace zr;

// Values above zrTrue are refused rather than treated as a truth value: a caller passing 2 gets
// zrInvalidParameterErr, and the setting stays as it was.
ZrStatus zrAdminSetNetworkedFragmentation(int device, ZrBool enabled) {
  return WithDevice(device, [&](Device& d) {
    if (Above(enabled, zrTrue)) return zrInvalidParameterErr;
    return d.SetNetworkedFragmentation(enabled == zrTrue);
  });
}

ZrStatus zrAdminGetNetworkedFragmentation(int device, ZrBool* enabled) {
  return WithDevice(device, [&](Device& d) {
    if (enabled == nullptr) return zrNullPtrErr;
    bool on = false;
    // The output is written even when the query fails: any status other than zrNoError gives
    // zrFalse, so the caller must look at the status to tell "off" from "not known".
    const ZrStatus status = d.GetNetworkedFragmentation(on);
    *enabled = status == zrNoError && on ? zrTrue : zrFalse;
    return status;
  });
}

ZrStatus zrAdminFullDDRMemoryCheck(int device, ZrBool* passed) {
  return WithDevice(device, [&](Device& d) {
    if (passed == nullptr) return zrNullPtrErr;
    if (!d.IsZR80B() && !d.IsZR90B()) return zrInvalidConfigurationErr;
    // The family test comes first, so a refused unit keeps its measurement running. From here on,
    // whatever ran is ended and is not restarted after the check.
    d.Abort();
    const ZrStatus status = CheckDDRMemory(d.Transport(), kDDRBlocks, *passed);
    // Done before the status is looked at, so a failed check also leaves debug mode switched off.
    EnableDDRDebugMode(false, false);
    return status;
  });
}

ZrStatus zrAdminConfigFullBandStepped(int device, const ZrFullBandStep* steps, int count) {
  return WithDevice(device, [&](Device& d) {
    if (steps == nullptr) return zrNullPtrErr;
    // At least one step is needed, and `steps` must hold `count` entries.
    if (count < 1 || count > kMaxFullBandSteps) return zrInvalidParameterErr;
    return d.ConfigFullBandStepped(steps, count);
  });
}

ZrStatus zrAdminInitFullBandStepped(int device) {
  return WithDevice(device, [](Device& d) { return d.InitFullBandStepped(); });
}

ZrStatus zrAdminFinishFullBandStepped(int device, float* iq) {
  return WithDevice(device, [&](Device& d) {
    // No length comes with `iq`: the caller must provide room for the whole configured capture.
    if (iq == nullptr) return zrNullPtrErr;
    return d.FinishFullBandStepped(iq);
  });
}

ZrStatus zrAdminSet1dBAttenuation(int device, bool enabled) {
  return WithDevice(device, [&](Device& d) {
    RFConfig config;
    const ZrStatus read = d.GetRFConfig(config);
    // Only negative statuses stop here; a positive one lets the change go on. The whole
    // configuration is read first so that the other RF settings keep their values when it is set
    // again.
    if (read < zrNoError) return read;
    config.oneDbAtten = enabled;
    d.SetRFConfig(config);
    return zrNoError;
  });
}
