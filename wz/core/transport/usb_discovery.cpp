/*
 * Recognises WZ50 units by vendor and product ID and lists those this process does not have open.
 * The listing passes one visitor over the attached devices; it filters each by ID, open state and
 * serial, then fills the caller's arrays. The ID lookups keep no state and need no device.
 */
#include "wz/core/transport/usb_discovery.h"

#include <libusb-1.0/libusb.h>

#include <string>

#include "instrument/transport/usb_bus.h"
#include "instrument/transport/usb_device.h"

namespace wz {
namespace {

// Bit p is set for each model product ID p.
constexpr uint32_t kModelPidMask = 0xA6;
constexpr int32_t kPidLimit = 8;

constexpr int32_t kTypeByPid[kPidLimit] = {kDeviceTypeNone, kDeviceTypeWZ50A, kDeviceTypeWZ50C,
                                           kDeviceTypeNone, kDeviceTypeNone, kDeviceTypeWZ50C,
                                           kDeviceTypeNone, kDeviceTypeWZ50D};

constexpr int32_t kWZ50CRev1Pid = 2;
constexpr int32_t kWZ50CRev2Pid = 5;

}  // namespace

bool IsWZ50VIDPID(int32_t vid, int32_t pid) {
  // The range test must precede the shift, as a negative or too large shift count is undefined.
  // Product 5 passes: 0xA6 >> 5 is 5, which is odd; 3 gives 20 and fails.
  return vid == instrument::kMakerVendorId && pid >= 0 && pid < kPidLimit && ((kModelPidMask >> pid) & 1) != 0;
}

int32_t GetDeviceTypeFromPID(int32_t pid) {
  return pid >= 0 && pid < kPidLimit ? kTypeByPid[pid] : kDeviceTypeNone;
}

int32_t GetWZ50CRevisionFromPID(int32_t pid) {
  if (pid == kWZ50CRev1Pid) return 1;
  if (pid == kWZ50CRev2Pid) return 2;
  return 0;
}

bool ReadUnitSerial(libusb_device_handle* handle, int32_t& serial) {
  const std::string text = instrument::GetSerialString(handle);
  if (text.empty()) {
    serial = 0;
    return true;
  }
  int found = 0;
  // On this failure `serial` keeps the caller's value.
  if (!instrument::GetSerialNumberOfUSBDevice(handle, found)) return false;
  serial = found;
  return true;
}

wzStatus GetSerialNumberList(int32_t* serials, int32_t* types, int32_t* count) {
  if (count == nullptr) return wzNullPtrErr;
  int32_t listed = 0;
  auto visit = [&](libusb_device_handle* handle) {
    const int32_t pid = instrument::GetPID(handle);
    int32_t serial = 0;
    // The full-list test comes first, so a ninth unit never writes index 8; an open unit's serial
    // is not read.
    if (listed == kMaxListedUnits || !IsWZ50VIDPID(instrument::GetVID(handle), pid) ||
        OpenUnits::IsOpen(instrument::GetUsbBusAddress(handle)) || !ReadUnitSerial(handle, serial)) {
      return false;
    }
    if (serials != nullptr) serials[listed] = serial;
    if (types != nullptr) types[listed] = GetDeviceTypeFromPID(pid);
    ++listed;
    return false;
  };
  libusb_device_handle* kept = nullptr;
  const int result = instrument::VisitAttachedDevicesReporting(visit, &kept);
  *count = result == LIBUSB_SUCCESS ? listed : 0;
  // After a failure the count is 0, though the arrays may already hold entries.
  return result == LIBUSB_SUCCESS ? wzNoError : wzLibusbInitErr;
}

}  // namespace wz
