#include "instrument/transport/usb_bus.h"

#include <libusb-1.0/libusb.h>

#include <mutex>

#include "instrument/transport/usb_device.h"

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

  for (ssize_t i = 0; i < count && *kept == nullptr; ++i) {
    libusb_device_handle* handle = nullptr;
    if (libusb_open(list[i], &handle) != LIBUSB_SUCCESS) continue;
    if (keep(handle)) {
      *kept = handle;
    } else {
      libusb_close(handle);
    }
  }
  // An open handle holds its own reference to the device, so the kept one
  // outlives the list.
  libusb_free_device_list(list, 1);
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

libusb_device_handle* FindInitBootDevice(const char*) { return nullptr; }
