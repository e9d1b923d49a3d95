/*
 * Lists the units discovery finds for one product id, and opens one by serial number: connect,
 * hand the transport to a new Device, initialise it.
 */
#include "yq/core/device/yq_device_open.h"

#include <memory>
#include <utility>

#include "yq/core/device/yq_device.h"
#include "yq/core/transport/usb_discovery.h"

namespace yq {

std::vector<int> ListUnopenedUnits() { return GetAvailableDeviceSerialNumbers({kYQ70ProductId}); }

YqStatus Device::OpenUSB(int serial, std::unique_ptr<Device>& device) {
  auto transport = std::make_unique<DeviceInterface>();
  const YqStatus connected = transport->Connect(serial);
  if (connected < yqNoError) return connected;
  auto opened = std::make_unique<Device>(std::move(transport));
  const YqStatus initialised = opened->InitializeDevice();
  // Returning here destroys `opened` with its transport; `device` keeps what it held.
  if (initialised < yqNoError) return initialised;
  device = std::move(opened);
  return initialised;
}

}  // namespace yq
