#include "yq/core/api/device_table.h"

#include "yq/core/device/yq_device.h"

namespace yqapi {
namespace {

constinit DeviceTable g_devices;

}  // namespace

DeviceTable& Devices() { return g_devices; }

}  // namespace yqapi
