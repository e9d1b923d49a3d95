// Synchronous transfers of the fake libusb. Each runs to its end on the
// calling thread without event handling: the transfer waits on the bus's
// condition variable for its data, its time-out or the device leaving.

#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <mutex>

#include "sim/usb/detail/bus_core.h"

using sim::usb::detail::BusCore;
using sim::usb::detail::Clock;
using sim::usb::detail::Core;
using sim::usb::detail::Phase;
using sim::usb::detail::Transfer;

namespace {

// The error a synchronous call returns for a transfer that ended with
// `status`, as libusb maps them.
int ErrorOf(libusb_transfer_status status) {
  switch (status) {
    case LIBUSB_TRANSFER_COMPLETED: return LIBUSB_SUCCESS;
    case LIBUSB_TRANSFER_TIMED_OUT: return LIBUSB_ERROR_TIMEOUT;
    case LIBUSB_TRANSFER_STALL: return LIBUSB_ERROR_PIPE;
    case LIBUSB_TRANSFER_NO_DEVICE: return LIBUSB_ERROR_NO_DEVICE;
    case LIBUSB_TRANSFER_OVERFLOW: return LIBUSB_ERROR_OVERFLOW;
    default: return LIBUSB_ERROR_IO;
  }
}

// Runs `t` to its end. Returns the libusb_error of the call; t.actual holds the
// bytes moved.
int RunToEnd(libusb_device_handle* handle, Transfer& t, unsigned timeoutMs) {
  // libusb refuses blocking calls inside a callback: the event handler they
  // would need is the thread they block.
  if (sim::usb::detail::InEventCallback()) return LIBUSB_ERROR_BUSY;
  t.handle = handle;
  t.attachment = handle->device->attachment.get();
  BusCore& core = Core();
  std::unique_lock lock(core.mutex);
  if (const int error = core.Start(lock, t, timeoutMs)) return error;
  while (t.phase != Phase::kDone) {
    // A paced OUT transfer completes at its time unless its time-out is first.
    const Clock::time_point until = std::min(t.deadline, t.completeAt);
    if (until == Clock::time_point::max()) {
      core.changed.wait(lock);
    } else if (core.changed.wait_until(lock, until) == std::cv_status::timeout &&
               t.phase == Phase::kInFlight) {
      core.End(t, t.completeAt <= t.deadline ? LIBUSB_TRANSFER_COMPLETED
                                             : LIBUSB_TRANSFER_TIMED_OUT);
    }
  }
  return ErrorOf(t.status);
}

}  // namespace

int LIBUSB_CALL libusb_control_transfer(libusb_device_handle* dev_handle, uint8_t request_type,
                                        uint8_t bRequest, uint16_t wValue, uint16_t wIndex,
                                        unsigned char* data, uint16_t wLength,
                                        unsigned int timeout) {
  if (wLength > 0 && data == nullptr) return LIBUSB_ERROR_INVALID_PARAM;
  Transfer t;
  t.type = LIBUSB_TRANSFER_TYPE_CONTROL;
  t.setup = {request_type, bRequest, wValue, wIndex, wLength};
  t.data = data;
  t.length = wLength;
  const int error = RunToEnd(dev_handle, t, timeout);
  return error == LIBUSB_SUCCESS ? t.actual : error;
}

int LIBUSB_CALL libusb_bulk_transfer(libusb_device_handle* dev_handle, unsigned char endpoint,
                                     unsigned char* data, int length, int* actual_length,
                                     unsigned int timeout) {
  if (length < 0 || (length > 0 && data == nullptr)) return LIBUSB_ERROR_INVALID_PARAM;
  Transfer t;
  t.type = LIBUSB_TRANSFER_TYPE_BULK;
  t.endpoint = endpoint;
  t.data = data;
  t.length = length;
  const int error = RunToEnd(dev_handle, t, timeout);
  if (actual_length != nullptr) *actual_length = t.actual;
  return error;
}

int LIBUSB_CALL libusb_get_string_descriptor_ascii(libusb_device_handle* dev_handle,
                                                   uint8_t desc_index, unsigned char* data,
                                                   int length) {
  // Index 0 names the language list, not a string.
  if (desc_index == 0 || length < 1) return LIBUSB_ERROR_INVALID_PARAM;
  unsigned char descriptor[255];
  int r = libusb_get_string_descriptor(dev_handle, 0, 0, descriptor, sizeof descriptor);
  if (r < 0) return r;
  if (r < 4 || descriptor[0] < 4 || descriptor[1] != LIBUSB_DT_STRING) return LIBUSB_ERROR_IO;
  const auto language = static_cast<uint16_t>(descriptor[2] | descriptor[3] << 8);
  r = libusb_get_string_descriptor(dev_handle, desc_index, language, descriptor,
                                   sizeof descriptor);
  if (r < 0) return r;
  if (r < 2 || descriptor[0] > r || descriptor[1] != LIBUSB_DT_STRING) return LIBUSB_ERROR_IO;
  // UTF-16LE units to ASCII, '?' for anything beyond; cut to fit with its zero.
  int n = 0;
  for (int i = 2; i + 1 < descriptor[0] && n < length - 1; i += 2) {
    const bool ascii = descriptor[i + 1] == 0 && descriptor[i] < 0x80;
    data[n++] = ascii ? descriptor[i] : '?';
  }
  data[n] = 0;
  return n;
}
