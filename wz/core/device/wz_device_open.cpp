// The open sequence behind the open exports: the transport for the unit,
// the model's device over it with a fresh settings record, and the model's
// own open steps.

#include <memory>
#include <utility>

#include "wz/core/device/wz_device.h"
#include "wz/core/device/wz_device_50a.h"
#include "wz/core/device/wz_device_50c.h"
#include "wz/core/transport/usb_discovery.h"

namespace wz {
namespace {

OpenedDevice MakeDevice(std::unique_ptr<DeviceInterface> transport) {
  OpenedDevice made;
  if (transport->GetDeviceType() == kDeviceTypeWZ50A) {
    made.device = std::make_unique<Device50A>(std::move(transport));
    made.settings = std::make_unique<Settings50A>();
  } else {
    made.device = std::make_unique<Device50C>(std::move(transport));
    made.settings = std::make_unique<Settings50C>();
  }
  // A fresh record: the model's defaults, complex float I/Q and the default
  // demodulation.
  made.settings->audio = AudioConfig{};
  made.settings->iqDataType = 0;
  made.settings->LoadDefault();
  return made;
}

}  // namespace

wzStatus Device::OpenBySerial(int32_t serial, OpenedDevice& opened) {
  auto transport = std::make_unique<DeviceInterface>(serial);
  if (transport->State() != DeviceInterface::kStateOpen) return wzDeviceNotOpenErr;
  OpenedDevice made = MakeDevice(std::move(transport));
  const wzStatus status = made.device->OpenDevice();
  if (status < wzNoError) {
    // The unit restarts cleanly for the next attempt.
    made.device->Preset();
    return status;
  }
  opened = std::move(made);
  return status;
}

}  // namespace wz
