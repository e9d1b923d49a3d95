/*
 * Holds the process-wide tables and trigger sentinel behind accessors; constinit guarantees
 * constant initialization, so no dynamic initializer sees them unconstructed.
 */
#include "wz/core/api/device_table.h"

#include "wz/core/device/wz_device.h"

namespace wz {
namespace {

constinit DeviceTable g_devices;
constinit SettingsTable g_settings;
constinit std::atomic<int32_t> g_triggerSentinel{0};

}  // namespace

DeviceTable& Devices() { return g_devices; }
SettingsTable& SlotSettings() { return g_settings; }
std::atomic<int32_t>& TriggerSentinel() { return g_triggerSentinel; }

}  // namespace wz
