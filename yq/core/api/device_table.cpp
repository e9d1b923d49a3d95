/*
 * Defines the one constant-initialised slot table that Devices() hands out by reference.
 */
#include "yq/core/api/device_table.h"

#include "yq/core/device/yq_device.h"

namespace yq {
namespace {

constinit DeviceTable g_devices;

}  // namespace

DeviceTable& Devices() { return g_devices; }

}  // namespace yq
