/*
 * Reads the identity of one open unit and carries out the few control steps on its handle. Each
 * identity query starts from the device descriptor and falls back to 0 or an empty string when
 * that cannot be read; the string queries then fetch the text through the index the descriptor
 * gives. No state is kept here between calls.
 */
#include "instrument/transport/usb_device.h"

#include <libusb-1.0/libusb.h>

#include <cstdlib>

#include "instrument/units/open_refusal.h"

namespace instrument {

namespace {

constexpr int kInterface = 0;
constexpr uint8_t kPresetRequestType = 0x40;  // vendor request, host to device
constexpr uint8_t kPresetRequest = 0xE0;
constexpr unsigned kPresetTimeoutMs = 1000;
constexpr int kMaxStringChars = 255;
constexpr size_t kSerialChars = 8;

// The null test must come first, because libusb_get_device needs a real handle.
bool ReadDeviceDescriptor(libusb_device_handle* handle, libusb_device_descriptor& descriptor) {
  return handle != nullptr &&
         libusb_get_device_descriptor(libusb_get_device(handle), &descriptor) == LIBUSB_SUCCESS;
}

std::string ReadString(libusb_device_handle* handle, uint8_t index) {
  if (index == 0) return {};  // the device has no such string
  unsigned char text[kMaxStringChars + 1] = {};
  const int length = libusb_get_string_descriptor_ascii(handle, index, text, kMaxStringChars);
  // A negative length is a libusb_error; cast to size_t it would become a huge string size.
  if (length < 1) return {};
  return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
}

}  // namespace

int GetVID(libusb_device_handle* handle) {
  libusb_device_descriptor descriptor{};
  return ReadDeviceDescriptor(handle, descriptor) ? descriptor.idVendor : 0;
}

int GetPID(libusb_device_handle* handle) {
  libusb_device_descriptor descriptor{};
  return ReadDeviceDescriptor(handle, descriptor) ? descriptor.idProduct : 0;
}

std::string GetProductString(libusb_device_handle* handle) {
  libusb_device_descriptor descriptor{};
  return ReadDeviceDescriptor(handle, descriptor) ? ReadString(handle, descriptor.iProduct)
                                                  : std::string();
}

std::string GetSerialString(libusb_device_handle* handle) {
  libusb_device_descriptor descriptor{};
  return ReadDeviceDescriptor(handle, descriptor) ? ReadString(handle, descriptor.iSerialNumber)
                                                  : std::string();
}

bool GetSerialNumberOfUSBDevice(libusb_device_handle* handle, int& serial) {
  const std::string text = GetSerialString(handle);
  // "00001234" passes and reads as 1234; "1234" is refused for its length before `serial` is
  // touched.
  if (text.size() != kSerialChars) return false;
  serial = std::atoi(text.c_str());
  return true;
}

bool HasSerialNumber(libusb_device_handle* handle, int serial) {
  int found = 0;
  // The order matters for serial 0: `found` is still 0 after a failed read and would match it.
  return GetSerialNumberOfUSBDevice(handle, found) && found == serial;
}

bool PresetUSBDevice(libusb_device_handle* handle) {
  if (handle != nullptr) {
    // There is no data stage, and the time-out bounds the wait to one second if the unit never
    // answers.
    libusb_control_transfer(handle, kPresetRequestType, kPresetRequest, 0, 0, nullptr, 0,
                            kPresetTimeoutMs);
  }
  return true;
}

int ClaimUSBInterface(libusb_device_handle* handle) {
  if (handle == nullptr) return LIBUSB_ERROR_INVALID_PARAM;
  const int claimed = libusb_claim_interface(handle, kInterface);
  // Other errors go back to the caller without a note.
  if (claimed == LIBUSB_ERROR_BUSY) openrefusal::NoteInUse();
  return claimed;
}

int ReleaseUSBInterface(libusb_device_handle* handle) {
  return handle != nullptr ? libusb_release_interface(handle, kInterface)
                           : LIBUSB_ERROR_INVALID_PARAM;
}

void CloseUSBDevice(libusb_device_handle* handle) {
  if (handle != nullptr) libusb_close(handle);
}

}  // namespace instrument
