/*
 * Answers two separate questions about a USB handle: whether its numeric IDs match, and which
 * program it runs, which the shared Fx3Programs template settles from the table in Family. Opening
 * by serial and listing serials pass the ID test to the shared bus code as a filter, while
 * GetAllDevices goes through the program table. Nothing is stored here.
 */
#include "yq/core/transport/usb_discovery.h"

#include <algorithm>

#include "instrument/units/manage_devices.h"
#include "instrument/transport/usb_bus.h"
#include "instrument/transport/usb_device.h"
#include "instrument/transport/usb_fx3_programs.h"

namespace yq {
namespace {

// Compile-time input to Fx3Programs; the flag in each row is true for the run program and false
// for the boot program.
struct Family {
  using DeviceType = yq::DeviceType;
  using BootState = yq::BootState;
  static constexpr instrument::Fx3Program<DeviceType> kPrograms[] = {
      {"YQ70 Boot", false, yqDeviceTypeYQ70},
      {"YQ70", true, yqDeviceTypeYQ70},
  };
};
using Programs = instrument::Fx3Programs<Family>;

bool IsYQ70(libusb_device_handle* handle) { return IsValidVantrelUSBDevice(handle, kYQ70ProductId); }

}  // namespace

bool IsValidVantrelUSBDevice(libusb_device_handle* handle, int productID) {
  // The null test comes first so that && stops before an ID is read from a null handle.
  return handle != nullptr && instrument::GetVID(handle) == instrument::kMakerVendorId && instrument::GetPID(handle) == productID;
}

bool IsValidVantrelUSBDevice(libusb_device_handle* handle, const std::vector<int>& productIDs) {
  if (handle == nullptr || instrument::GetVID(handle) != instrument::kMakerVendorId) return false;
  const int pid = instrument::GetPID(handle);
  return productIDs.empty() || std::find(productIDs.begin(), productIDs.end(), pid) != productIDs.end();
}

bool IsValidFx3Program(libusb_device_handle* handle, bool& isRun, DeviceType& type) {
  return Programs::Identify(handle, isRun, type);
}

bool IsUSBBootDevice(libusb_device_handle* handle) { return Programs::IsBoot(handle); }

bool IsUSBRunDevice(libusb_device_handle* handle) { return Programs::IsRun(handle); }

libusb_device_handle* GetUSBDeviceHandleBySerial(int serial) { return instrument::OpenDeviceBySerial(serial, IsYQ70); }

std::vector<int> GetAvailableDeviceSerialNumbers(const std::vector<int>& productIDs) {
  std::vector<int> serials = instrument::ListSerialNumbers(
      [&productIDs](libusb_device_handle* handle) { return IsValidVantrelUSBDevice(handle, productIDs); });
  // Removal by serial number after the listing keeps the remaining units in order.
  std::erase_if(serials, [](int serial) { return instrument::ManageDevices::IsOpen(serial); });
  return serials;
}

std::vector<BootState> GetAllDevices() { return Programs::ListUnitsNotOpen(); }

}  // namespace yq
