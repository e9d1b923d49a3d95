/*
 * Defaults for a model that overrides nothing: control requests stall, OUT data are dropped
 * without pacing, and waiting IN transfers get no data.
 */
#include "sim/usb/device_model.h"

namespace sim::usb {

DeviceModel::~DeviceModel() = default;

int DeviceModel::Control(const ControlSetup&, std::span<std::uint8_t>) {
  return LIBUSB_ERROR_PIPE;
}

void DeviceModel::BulkOut(std::uint8_t, std::span<const std::uint8_t>) {}

std::chrono::nanoseconds DeviceModel::BulkOutPacing(std::uint8_t, int) {
  return std::chrono::nanoseconds::zero();
}

void DeviceModel::BulkInPending(std::uint8_t, int) {}

}  // namespace sim::usb
