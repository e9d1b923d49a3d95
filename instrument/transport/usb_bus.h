#pragma once

// The USB bus as the device libraries see it: libusb's default context, set up
// once per process, and a walk over the attached devices. Every discovery and
// lookup function of the libraries goes through VisitAttachedDevices, so none
// of them can forget to initialise libusb or to free the device list.
//
// Thread-safe: the initialisation is guarded; libusb itself allows listing and
// opening devices from several threads.

#include <functional>
#include <vector>

struct libusb_device_handle;

namespace instrument {

// Initialises libusb's default context the first time it succeeds; later
// calls return true at once. A failure (no USB access) returns false and is
// tried again by the next call, so a client that fixes its permissions need
// not restart. libusb is never torn down: transfers of open units may still
// be on the default context when a process exits.
bool InitializeLIBUSB();

// Opens every attached device in libusb's enumeration order and shows it to
// `keep`. A device that does not open (no permission, gone meanwhile) is
// passed over; whether a unit of ours was refused for lack of permission is
// noted for the open's status text (units/open_refusal.h). When `keep`
// returns true the walk stops and that handle is returned, owned by the
// caller (close it with libusb_close); every other handle is closed before
// the next device is opened. Null when no device was
// kept, when libusb cannot be initialised or gives no device list.
libusb_device_handle* VisitAttachedDevices(const std::function<bool(libusb_device_handle*)>& keep);

// The first device that `accepts` and whose serial number string reads as
// `serial` (usb_device.h), opened; null when there is none. The caller owns
// the handle.
libusb_device_handle* OpenDeviceBySerial(int serial,
                                         const std::function<bool(libusb_device_handle*)>& accepts);

// The serial numbers of every device that `accepts` and that has a valid
// serial number string, in enumeration order. Empty without USB.
std::vector<int> ListSerialNumbers(const std::function<bool(libusb_device_handle*)>& accepts);

// VisitAttachedDevices for callers that must tell an empty bus from one that
// could not be listed: LIBUSB_SUCCESS, or the libusb_error of the failed
// initialisation or device listing (then `keep` saw nothing). `*kept`
// receives what VisitAttachedDevices would return.
int VisitAttachedDevicesReporting(const std::function<bool(libusb_device_handle*)>& keep,
                                  libusb_device_handle** kept);

}  // namespace instrument
