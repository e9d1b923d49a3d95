#include "instrument/transport/usb_bus.h"

#include <libusb-1.0/libusb.h>

#include <mutex>

#include "instrument/transport/usb_device.h"
#include "instrument/units/open_refusal.h"

namespace instrument {

namespace {

// Only a unit of ours counts: on a host without the rules most other devices
// refuse to open too.
bool IsOurs(libusb_device* device) {
  libusb_device_descriptor descriptor{};
  return libusb_get_device_descriptor(device, &descriptor) == LIBUSB_SUCCESS &&
         descriptor.idVendor == kMakerVendorId;
}

}  // namespace

bool InitializeLIBUSB() {
  // Not std::call_once: a failed attempt must leave the way open for the next
  // call, which call_once only offers through exceptions.
  static std::mutex mutex;
  static bool initialised = false;
  std::lock_guard lock(mutex);
  if (!initialised) initialised = libusb_init(nullptr) == LIBUSB_SUCCESS;
  return initialised;
}

libusb_device_handle* VisitAttachedDevices(const std::function<bool(libusb_device_handle*)>& keep) {
  libusb_device_handle* kept = nullptr;
  VisitAttachedDevicesReporting(keep, &kept);
  return kept;
}

int VisitAttachedDevicesReporting(const std::function<bool(libusb_device_handle*)>& keep,
                                  libusb_device_handle** kept) {
  *kept = nullptr;
  if (!InitializeLIBUSB()) return LIBUSB_ERROR_OTHER;
  libusb_device** list = nullptr;
  const ssize_t count = libusb_get_device_list(nullptr, &list);
  if (count < 0) return static_cast<int>(count);

  bool metDeniedUnit = false;
  for (ssize_t i = 0; i < count && *kept == nullptr; ++i) {
    libusb_device_handle* handle = nullptr;
    const int opened = libusb_open(list[i], &handle);
    if (opened != LIBUSB_SUCCESS) {
      metDeniedUnit = metDeniedUnit || (opened == LIBUSB_ERROR_ACCESS && IsOurs(list[i]));
      continue;
    }
    if (keep(handle)) {
      *kept = handle;
    } else {
      libusb_close(handle);
    }
  }
  // An open handle holds its own reference to the device, so the kept one
  // outlives the list.
  libusb_free_device_list(list, 1);
  openrefusal::NoteAccessDenied(metDeniedUnit);
  return LIBUSB_SUCCESS;
}

libusb_device_handle* OpenDeviceBySerial(int serial,
                                         const std::function<bool(libusb_device_handle*)>& accepts) {
  return VisitAttachedDevices([&](libusb_device_handle* handle) {
    return accepts(handle) && HasSerialNumber(handle, serial);
  });
}

std::vector<int> ListSerialNumbers(const std::function<bool(libusb_device_handle*)>& accepts) {
  std::vector<int> serials;
  VisitAttachedDevices([&](libusb_device_handle* handle) {
    int serial = 0;
    if (accepts(handle) && GetSerialNumberOfUSBDevice(handle, serial)) serials.push_back(serial);
    return false;
  });
  return serials;
}

}  // namespace instrument
