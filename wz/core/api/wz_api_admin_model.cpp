// Maintenance of the model-specific values: timebase corrections and tuning
// words, the WZ50D's core band bias, the WZ50C's revision and rough gains.

#include "wz/core/api/wz_api_admin.h"
#include "wz/core/device/wz_device_50c.h"
#include "wz/core/transport/usb_discovery.h"

using wz::WithDevice;
using wz::WithQuietDevice;

namespace {

bool Is50C(const wz::Device& d) { return d.GetDeviceType() == wz::kDeviceTypeWZ50C; }
bool Is50CorD(const wz::Device& d) { return Is50C(d) || d.IsWZ50D(); }

// Only WZ50C and WZ50D units are built as Device50C.
wz::Device50C& As50C(wz::Device& d) { return static_cast<wz::Device50C&>(d); }

}  // namespace

wzStatus wzAdminApplyRoughGain(int32_t device, const uint8_t* tableA, const uint8_t* tableB) {
  return WithDevice(device, [&](wz::Device& d) {
    if (!Is50CorD(d)) return wzNotSupportedErr;
    // Table A from the first pointer, else table B from the second; both
    // null changes nothing.
    As50C(d).ApplyRoughGains(tableA, tableB);
    return wzNoError;
  });
}

wzStatus wzAdminAddTimebaseCorrection(int32_t device, double value) {
  return WithQuietDevice(device, true, [&](wz::Device& d) {
    if (!Is50C(d)) return wzNotSupportedErr;
    if (!instrument::exportcheck::AllFinite({value}) || !As50C(d).AcceptsTimebaseCorrection50C(value)) {
      return wzInvalidParameterErr;
    }
    return As50C(d).AddTimebaseCorrection50C(value) ? wzNoError : wzDeviceConnectionErr;
  });
}

wzStatus wzAdminGetAvailableTuningWrites(int32_t device, int32_t* count) {
  return WithDevice(device, [&](wz::Device& d) {
    if (count == nullptr) return wzNullPtrErr;
    if (!d.IsWZ50D()) return wzNotSupportedErr;
    *count = As50C(d).GetAvailableTuningWordSlots50D();
    return wzNoError;
  });
}

wzStatus wzAdminWriteNewTuningValue(int32_t device, uint16_t value) {
  return WithQuietDevice(device, true, [&](wz::Device& d) {
    if (!d.IsWZ50D()) return wzNotSupportedErr;
    return As50C(d).AddTuningWordToFlash50D(value) ? wzNoError : wzDeviceConnectionErr;
  });
}

wzStatus wzAdminSetTimebaseCorrection(int32_t device, double value) {
  return WithDevice(device, [&](wz::Device& d) { return d.SetTimebaseCorrection(value); });
}

wzStatus wzAdminGetTimebaseCorrection(int32_t device, double* value) {
  return WithDevice(device, [&](wz::Device& d) {
    if (value == nullptr) return wzNullPtrErr;
    return d.GetTimebaseCorrection(value);
  });
}

wzStatus wzAdmin50DSetTimebase(int32_t device, uint16_t value) {
  return WithDevice(device, [&](wz::Device& d) { return d.SetWZ50DTuningValue(value); });
}

wzStatus wzAdmin50DGetTimebase(int32_t device, uint16_t* value) {
  return WithDevice(device, [&](wz::Device& d) {
    if (value == nullptr) return wzNullPtrErr;
    return d.GetWZ50DTuningValue(value);
  });
}

wzStatus wzAdminGetWZ50CRev(int32_t device, int32_t* rev) {
  return WithDevice(device, [&](wz::Device& d) {
    if (rev == nullptr) return wzNullPtrErr;
    if (!Is50C(d)) {
      *rev = -1;
      return wzNotSupportedErr;
    }
    *rev = d.GetRev();
    return wzNoError;
  });
}

wzStatus wzAdminCBBIsFresh(int32_t device, bool* fresh) {
  return WithDevice(device, [&](wz::Device& d) {
    if (fresh == nullptr) return wzNullPtrErr;
    return d.HasGeneratedCBB(*fresh);
  });
}

wzStatus wzAdminGetCoreBandBias(int32_t device, uint16_t* table) {
  return WithDevice(device, [&](wz::Device& d) {
    if (table == nullptr) return wzNullPtrErr;
    return d.GetCoreBandBias(table);
  });
}

wzStatus wzAdminWriteCoreBandBias(int32_t device, const uint16_t* table) {
  return WithDevice(device, [&](wz::Device& d) {
    if (table == nullptr) return wzNullPtrErr;
    // The model and idle checks are the device's; only a unit that may be
    // written is probed. Programming clears bits only, so a table already in
    // flash would be corrupted, not replaced.
    if (d.IsWZ50D() && d.IsIdle()) {
      bool has = false;
      const wzStatus probe = wz::FlashHasCoreBandBias(d, has);
      if (probe != wzNoError) return probe;
      if (has) return wzDeviceNotConfiguredErr;
    }
    return d.WriteCoreBandBias(table);
  });
}

