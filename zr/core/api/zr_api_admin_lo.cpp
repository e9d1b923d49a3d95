// zrAdmin exports of the LO and front-end calibration hooks. Functions with
// 80 in their name serve the ZR80 front end, those with 90 the ZR90 one; each
// answers -3 on the other family where it would reach that family's front end.

#include "zr/core/calibration/cal_data.h"
#include "zr/core/calibration/corrections_preselector.h"
#include "zr/core/transport/device_interface.h"
#include "zr/core/api/zr_api_admin_device.h"
#include "zr/core/api/zr_api_frame.h"

// The exports stay at global scope, as C functions; what they call is the
// library's.
using namespace zr;

namespace {

constexpr int kLastCalLOStep = 1023;
constexpr uint32_t kMaxCalLOOffset = 4;

// The unit's LO readback word: three result bytes, and bit 24, which reads 0
// when the LO current flag is set.
constexpr int kReadbackAShift = 16;
constexpr int kReadbackBShift = 8;
constexpr uint32_t kCurrentFlagBit = 1u << 24;

template <typename Body>
ZrStatus WithZR80(int device, Body&& body) {
  return WithDevice(device, [&](Device& d) { return d.IsZR80() ? body(d) : zrInvalidDeviceErr; });
}

template <typename Body>
ZrStatus WithZR90(int device, Body&& body) {
  return WithDevice(device, [&](Device& d) { return d.IsZR90() ? body(d) : zrInvalidDeviceErr; });
}

// Asks the ZR90 front end for its LO calibration result and reads it from the
// next aux block. A failed exchange returns its status with nothing written:
// the reader would still hold an older result. -8 while an engine has the
// transport.
ZrStatus ReadLOCalResults90(Device& d, uint8_t* a, uint8_t* b, uint8_t* c, uint8_t* flag) {
  if (DeviceAdmin::Busy(d)) return zrInvalidConfigurationErr;
  CommandList list;
  list.AddLOCalReadback(DeviceAdmin::ZR90(d));
  ZrStatus status = DeviceAdmin::Send(d, list);
  if (status != zrNoError) return status;
  d.UpdateAuxData(false);
  status = d.Transport().TransferStatus();
  if (status != zrNoError) return status;
  const uint32_t word = d.StatusReader().LOReadback();
  if (a != nullptr) *a = static_cast<uint8_t>(word >> kReadbackAShift);
  if (b != nullptr) *b = static_cast<uint8_t>(word >> kReadbackBShift);
  if (c != nullptr) *c = static_cast<uint8_t>(word);
  if (flag != nullptr) *flag = (word & kCurrentFlagBit) == 0 ? 1 : 0;
  return zrNoError;
}

// A ZR90 front-end sequence built by `add`, sent at once; -5 unless the
// arguments were `valid`, -8 while an engine has the transport.
template <typename Add>
ZrStatus SendZR90(int device, bool valid, Add&& add) {
  return WithZR90(device, [&](Device& d) {
    if (!valid) return zrInvalidParameterErr;
    if (DeviceAdmin::Busy(d)) return zrInvalidConfigurationErr;
    CommandList list;
    add(list, DeviceAdmin::ZR90(d));
    return DeviceAdmin::Send(d, list);
  });
}

}  // namespace

ZrStatus zrAdminCalLOStep(int device, int step) {
  return WithDevice(device, [&](Device& d) {
    if (step < 0 || step > kLastCalLOStep) return zrInvalidParameterErr;
    if (!d.IsIdleState()) return zrInvalidConfigurationErr;
    CommandList list;
    list.AddCalLOStep(DeviceAdmin::ZR80LO(d), step);
    return DeviceAdmin::Send(d, list);
  });
}

ZrStatus zrAdminForceLOConfig(int device, uint32_t index, int temperatureIndex, uint8_t value) {
  return WithDevice(device, [&](Device& d) {
    // Both reach the charge-pump table of the calibration image.
    return d.Corrections().CalSetChargePump(index, temperatureIndex, value) ? zrNoError : zrInvalidParameterErr;
  });
}

ZrStatus zrAdminSetLOOffset(int device, uint32_t offset) {
  return WithDevice(device, [&](Device& d) {
    if (offset > kMaxCalLOOffset) return zrInvalidParameterErr;
    DeviceAdmin::SetCalLOOffset(d, offset);
    return zrNoError;
  });
}

ZrStatus zrAdmin80SetUsesHMC862(int device, bool uses) {
  return WithZR80(device, [&](Device& d) {
    DeviceAdmin::ZR80RF(d).usesHMC862 = uses ? 1 : 0;
    return zrNoError;
  });
}

ZrStatus zrAdmin80GetUsesHMC862(int device, bool& uses) {
  return WithZR80(device, [&](Device& d) {
    uses = DeviceAdmin::ZR80RF(d).usesHMC862 != 0;
    return zrNoError;
  });
}

void zrAdmin90SetLOCalMode(bool enabled) { SetZR90LOCalMode(enabled); }

bool zrAdmin90IsLOCalMode() { return IsZR90LOCalMode(); }

ZrStatus zrAdmin90SetLOForCal(int device, int step) {
  return SendZR90(device, true, [&](CommandList& list, ZR90Config& config) { list.AddSetLOCalStep(config, step); });
}

ZrStatus zrAdmin90SetGainCalLOStep(int device, int step) {
  return SendZR90(device, true,
                  [&](CommandList& list, ZR90Config& config) { list.AddSetGainCalLOStep(config, step); });
}

ZrStatus zrAdmin90ReadbackLO(int device, uint8_t* a, uint8_t* b, uint8_t* c) {
  return WithZR90(device, [&](Device& d) { return ReadLOCalResults90(d, a, b, c, nullptr); });
}

ZrStatus zrAdmin90ReadLOCurrentFlag(int device, uint8_t* flag) {
  return WithZR90(device, [&](Device& d) {
    if (flag == nullptr) return zrNullPtrErr;
    return ReadLOCalResults90(d, nullptr, nullptr, nullptr, flag);
  });
}

ZrStatus zrAdmin90SetLOGateBias(int device, float a, float b) {
  return SendZR90(device, AllFinite({a, b}),
                  [&](CommandList& list, ZR90Config& config) { list.AddSetLOGateBias(config, a, b); });
}

ZrStatus zrAdmin90SetVVA(int device, float value) {
  return SendZR90(device, AllFinite({value}),
                  [&](CommandList& list, ZR90Config& config) { list.AddSetVVA(config, value); });
}

ZrStatus zrAdmin90OverrideVVA(int device, const float* values) {
  return WithZR90(device, [&](Device& d) {
    if (values == nullptr) return zrNullPtrErr;
    DeviceAdmin::ZR90(d).OverrideVVA(values);
    return zrNoError;
  });
}

ZrStatus zrAdmin90OverrideLOGateBias(int device, float value) {
  return WithZR90(device, [&](Device& d) {
    if (!AllFinite({value})) return zrInvalidParameterErr;
    DeviceAdmin::ZR90(d).OverrideLOGateBias(value);
    return zrNoError;
  });
}

ZrStatus zrAdmin90HasCBBData(int device, bool& present) {
  return WithDevice(device, [&](Device& d) {
    const auto* image = reinterpret_cast<const ZR90CalData*>(d.Transport().CalibrationImage().data());
    present = d.IsZR90() && zrCalDoesCBBDataExist(image);
    return zrNoError;
  });
}

ZrStatus zrAdmin90SetLOFT(int device, int a, int b) {
  return WithDevice(device, [&](Device& d) {
    d.Corrections().SetLOFT(a, b);
    return zrNoError;
  });
}

ZrStatus zrAdmin90HasLOFTCorrections(int device, bool& present) {
  return WithDevice(device, [&](Device& d) {
    const auto* image = reinterpret_cast<const ZR90CalData*>(d.Transport().CalibrationImage().data());
    present = d.IsZR80() || zrCalDoesLOFTDataExist(image);
    return zrNoError;
  });
}

ZrStatus zrAdmin90SetUsesLTC6947(int device, bool uses) {
  return WithZR90(device, [&](Device& d) {
    DeviceAdmin::ZR90(d).usesLTC6947 = uses;
    return zrNoError;
  });
}

ZrStatus zrAdmin90GetUsesLTC6947(int device, bool& uses) {
  return WithZR90(device, [&](Device& d) {
    uses = DeviceAdmin::ZR90(d).usesLTC6947;
    return zrNoError;
  });
}

ZrStatus zrAdmin90HasIFOutputCorrections(int device, bool& present) {
  return WithDevice(device, [&](Device& d) { return d.HasIFOutput(present); });
}

ZrStatus zrAdmin90SetIFOutput(int device, double frequency) {
  return WithDevice(device, [&](Device& d) {
    if (!AllFinite({frequency})) return zrInvalidParameterErr;
    return d.SetIFOutput(frequency, true);
  });
}

ZrStatus zrAdmin90SetIFOutputCorrections(int device, const int* a, const int* b) {
  return WithZR90(device, [&](Device& d) {
    if (a == nullptr || b == nullptr) return zrNullPtrErr;
    d.Corrections().SetIFOutputCorrections(a, b);
    return zrNoError;
  });
}

ZrStatus zrAdmin90Band6Backdoor(int device, bool enabled) {
  return WithZR90(device, [&](Device& d) {
    DeviceAdmin::ZR90(d).band6Testing = enabled;
    return zrNoError;
  });
}

ZrStatus zrAdminSetPreselectorFilter(int filter) {
  return SetPreselectorFilter(filter) ? zrNoError : zrInvalidParameterErr;
}

ZrStatus zrAdminSetAutoPreselector() {
  SetAutoPreselector();
  return zrNoError;
}
