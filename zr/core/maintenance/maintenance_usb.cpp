#include "zr/core/maintenance/maintenance_usb.h"

#include <memory>
#include <mutex>

#include "zr/core/transport/command_list.h"
#include "zr/core/transport/device_interface_usb.h"
#include "instrument/units/manage_devices.h"
#include "instrument/base/system_time.h"
#include "zr/core/transport/usb_discovery.h"

namespace zr {

namespace {

// A unit that was told to restart leaves the bus and comes back within this time.
constexpr int kRestartPauseMs = 3000;
constexpr uint32_t kMaxPage = 0xFFFF;

struct Session {
  std::mutex mutex;
  std::unique_ptr<DeviceInterfaceUSB> unit;  // guarded by mutex
  uint32_t bootVersion = 0;                  // guarded by mutex
};

// Never destroyed: a unit still open when the process exits stays open until
// it ends, whatever thread exits and whatever call another thread is still
// making on it.
Session& TheSession() {
  static Session* const session = new Session;
  return *session;
}

}  // namespace

ZrInitStatus OpenUsbMaintenance(int serial) {
  Session& session = TheSession();
  std::lock_guard lock(session.mutex);
  // A unit open for measurement is refused before it is touched.
  if (session.unit != nullptr || instrument::ManageDevices::IsOpen(serial)) return zrInitDeviceAlreadyOpen;
  libusb_device_handle* handle = GetUSBDeviceHandleBySerial(serial);
  if (handle == nullptr) return zrInitDeviceNotFound;

  auto unit = std::make_unique<DeviceInterfaceUSB>(CommandList::kPacketBytes);
  if (!unit->ConnectSimple(handle)) {
    instrument::CloseUSBDevice(handle);
    return zrInitDeviceNotFound;
  }
  // From here the transport owns the handle: dropping it closes the handle.
  uint32_t version = 0;
  if (unit->GetBootVersionNumber(version) != zrNoError) return zrInitTransferError;
  session.unit = std::move(unit);
  session.bootVersion = version;
  return zrInitNoError;
}

DeviceInterface* UsbMaintenanceUnit() {
  Session& session = TheSession();
  std::lock_guard lock(session.mutex);
  return session.unit.get();
}

uint32_t UsbMaintenanceBootVersion() {
  Session& session = TheSession();
  std::lock_guard lock(session.mutex);
  return session.bootVersion;
}

void CloseUsbMaintenance() {
  std::unique_ptr<DeviceInterfaceUSB> unit;
  Session& session = TheSession();
  {
    std::lock_guard lock(session.mutex);
    unit = std::move(session.unit);
  }
  if (unit == nullptr) return;
  unit->PresetDevice();
  instrument::SystemSleep(kRestartPauseMs);
}

int TransportFlashAccess::WritePage(uint32_t page, const uint8_t* data) {
  if (page > kMaxPage) return zrInvalidParameterErr;
  return transport_.WriteFlashPage(static_cast<uint16_t>(page), data);
}

int TransportFlashAccess::ReadBlock(uint32_t page, uint8_t* dst) {
  if (page > kMaxPage) return zrInvalidParameterErr;
  return transport_.ReadFlashPage(static_cast<uint16_t>(page), dst);
}

}  // namespace zr
