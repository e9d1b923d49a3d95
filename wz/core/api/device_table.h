#pragma once

// The process-wide tables of the 8 wz device numbers: the open devices and,
// beside each, the settings record the configuration exports edit and
// wzInitiate copies into the device. Open, close and preset hold the device
// table's mutex while they fill or empty a number's two slots.

#include <atomic>
#include <cstdint>

#include "instrument/units/device_slots.h"

namespace wz {
class Device;
class Settings;
}  // namespace wz

namespace wz {

constexpr int kMaxDevices = 8;

using DeviceTable = instrument::DeviceSlots<wz::Device, kMaxDevices>;
using SettingsTable = instrument::DeviceSlots<wz::Settings, kMaxDevices>;

DeviceTable& Devices();
SettingsTable& SlotSettings();

// The value the I/Q fetch writes into trigger slots that hold no trigger;
// one for the process, 0 until configured.
std::atomic<int32_t>& TriggerSentinel();

}  // namespace wz
