/*
 * Answers what a unit is and can do from one stored DeviceInfo record, and holds the RF settings.
 * The model predicates read the device type, and several capability gates combine them with the
 * firmware fields, so a gate's answer can change once SetFirmwareVersion has stored other numbers.
 * ClampFrequency takes its upper bound from the same model test.
 */
#include "zr/core/device/zr_device_state.h"

#include "instrument/flash/firmware_version.h"
#include "zr/core/settings/zr_models.h"

namespace zr {

DeviceState::DeviceState(const DeviceInfo& info) : info_(info) {
  SetDefaults(sweep_);
  SetDefaults(realTime_);
}

ZrStatus DeviceState::GetDeviceInfo(DeviceInfo* info) const {
  *info = info_;
  return zrNoError;
}

void DeviceState::SetFirmwareVersion(int major, int minor, int revision) {
  info_.firmwareMajor = major;
  info_.firmwareMinor = minor;
  info_.firmwareRevision = revision;
}

bool DeviceState::IsZR80() const { return zr::IsZR80(info_.deviceType); }

bool DeviceState::IsZR90() const { return zr::IsZR90(info_.deviceType); }

double DeviceState::MaxFrequency() const { return IsZR90() ? 44.2e9 : 20.6e9; }

bool DeviceState::HasSegmentedIQCapability() const { return IsZR80B() || IsZR90B(); }

// Each ZR80 model has its own firmware threshold, while a ZR90 passes whatever its version; a type
// that matches none of them gets false.
bool DeviceState::HasGPSWriteCapability() const {
  const auto atLeast = [this](int major, int minor, int revision) {
    return instrument::FirmwareIsNewer(info_.firmwareMajor, info_.firmwareMinor, info_.firmwareRevision, major,
                           minor, revision);
  };
  if (IsZR80A()) return atLeast(4, 5, 10);
  if (IsZR80B()) return atLeast(4, 5, 13);
  if (IsZR80C()) return atLeast(6, 6, 4);
  return IsZR90();
}

bool DeviceState::HasFullBandVideoTriggerCapability() const {
  if (IsZR90()) return true;
  return IsZR80C() && instrument::FirmwareIsNewer(info_.firmwareMajor, info_.firmwareMinor,
                                      info_.firmwareRevision, 7, 7, 5);
}

bool DeviceState::HasLTESampleRates() const {
  if (IsZR80A()) return info_.firmwareRevision > 7;
  if (IsZR80B()) return info_.firmwareRevision > 10;
  return IsZR80C() || IsZR90();
}

// Edits the argument in place and reports whether it moved: on a ZR80, 30e9 becomes 20.6e9 with
// true, while a value exactly on a bound stays and gives false.
bool DeviceState::ClampFrequency(double& frequency) const {
  if (frequency < kMinFrequency) {
    frequency = kMinFrequency;
    return true;
  }
  if (frequency > MaxFrequency()) {
    frequency = MaxFrequency();
    return true;
  }
  return false;
}

ZrStatus DeviceState::SetRFConfig(const RFConfig& config) {
  rfConfig_ = config;
  return zrNoError;
}

ZrStatus DeviceState::GetRFConfig(RFConfig& config) const {
  config = rfConfig_;
  return zrNoError;
}

}  // namespace zr
