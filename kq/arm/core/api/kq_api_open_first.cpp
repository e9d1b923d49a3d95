// Open without a serial number: this build opens the first free analyzer
// into device number 0.

#include <mutex>

#include "kq/arm/core/kq_api_arm.h"
#include "kq/core/api/kq_api_frame.h"

kqStatus kqOpenDevice(int* device) {
  return kq::Guarded([&]() -> kqStatus {
    constexpr int kSlot = 0;
    if (device == nullptr) return kqNullPtrErr;
    *device = kSlot;
    std::lock_guard lock(kq::TableMutex());
    kq::TableDevice& slot = kq::DeviceAt(kSlot);
    // Opening over an open slot would drop the unit it holds without closing
    // it: the caller closes number 0 first.
    if (slot.IsOpen()) return kqDeviceActiveErr;
    const kqStatus status = slot.OpenDevice(0);
    // A unit that opened with an unsupported firmware (-30) stays open in
    // number 0 and gets fresh settings like any other.
    if (!slot.IsOpen()) return status;
    kq::Settings& settings = kq::SettingsAt(kSlot);
    settings.LoadDefaults();
    settings.SetDeviceType(slot.Info().deviceType);
    return status;
  });
}
