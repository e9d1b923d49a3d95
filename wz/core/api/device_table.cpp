#include "wz/core/api/device_table.h"

#include "wz/core/device/device.h"

namespace wzapi {
namespace {

constinit DeviceTable g_devices;
constinit SettingsTable g_settings;

}  // namespace

DeviceTable& Devices() { return g_devices; }
SettingsTable& SlotSettings() { return g_settings; }

}  // namespace wzapi
