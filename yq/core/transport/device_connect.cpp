// The connect sequence of DeviceInterface and the boot-to-run sequence: which
// program a unit runs decides whether its calibration comes from the cache
// file or from its flash, which only the boot program reads.

#include <vector>

#include "yq/core/calibration/cal_cache.h"
#include "yq/core/calibration/yq70_cal_data.h"
#include "yq/core/transport/device_interface.h"
#include "yq/core/transport/usb_discovery.h"
#include "yq/core/transport/usb_requests.h"
#include "instrument/units/manage_devices.h"
#include "instrument/base/system_time.h"
#include "instrument/transport/boot_to_run.h"
#include "instrument/transport/take_unit.h"
#include "instrument/transport/usb_device.h"

namespace yq {
namespace {

constexpr int kConnectRestartPauseMs = 3000;
// The calibration image sits in flash from page 4096 on: 64 reads of 32 pages.
constexpr uint16_t kCalFirstPage = 4096;
constexpr int kPagesPerRead = 32;
constexpr int kCalReads = static_cast<int>(kCalImageBytes) / DeviceInterface::kFlashReadBytes;

const YQ70CalData& AsImage(const std::vector<uint8_t>& bytes) {
  return *reinterpret_cast<const YQ70CalData*>(bytes.data());
}

// The YQ70's boot connection for the shared boot-to-run sequence. Its
// boot-to-run command cannot fail: the unit restarts as it takes the packet.
struct BootToRun {
  using BootConnection = DeviceInterface;
  static DeviceInterface MakeBootConnection() { return DeviceInterface(); }
  static bool Connect(DeviceInterface& boot, libusb_device_handle* unit) { return boot.ConnectBoot(unit) == yqNoError; }
  static int StartRunProgram(DeviceInterface& boot) { return boot.BootToRun(); }
};

}  // namespace

YqStatus DeviceInterface::Connect(int serial) {
  // Refused before anything reaches the unit: a preset, a flash read or the
  // stream alignment would pull it from under the transport that has it.
  if (slots_.Attached() || instrument::ManageDevices::IsOpen(serial)) return yqInvalidDeviceErr;
  EraseCalImage();
  correctionsInvalid_ = false;

  // Each time the unit is found it is taken (its interface claimed) before
  // anything is sent to it: another program may be driving it.
  YqStatus taken = TakeUnit(serial, yqDeviceNotFoundErr);
  if (taken != yqNoError) return taken;

  const bool cached = IsUSBRunDevice(slots_.Handle()) && LoadCacheFile(serial);
  if (!cached) {
    if (IsUSBRunDevice(slots_.Handle())) {
      // Only the boot program reads the flash.
      instrument::PresetUSBDevice(slots_.Handle());
      Disconnect();
      instrument::SystemSleep(kConnectRestartPauseMs);
      taken = TakeUnit(serial, yqDeviceNotFoundErr);
      if (taken != yqNoError) return taken;
    }
    if (IsUSBBootDevice(slots_.Handle())) {
      const YqStatus loaded = LoadCalibrationInBootProgram(serial);
      if (loaded != yqNoError) return loaded;
      const YqStatus running = EnterRunProgram(serial);
      if (running != yqNoError) return running;
    }
  }

  if (!IsUSBRunDevice(slots_.Handle())) {
    Disconnect();
    return yqBootErr;
  }
  connected_ = true;
  DropImplausibleCorrections();
  if (AlignXfers()) return yqNoError;
  instrument::PresetUSBDevice(slots_.Handle());
  instrument::SystemSleep(kConnectRestartPauseMs);
  Disconnect();
  return yqConnectionLostErr;
}

YqStatus DeviceInterface::TakeUnit(int serial, YqStatus whenAbsent) {
  return instrument::TakeFoundUnit(
      GetUSBDeviceHandleBySerial(serial), [this](libusb_device_handle* unit) { return AllocateResources(unit); },
      yqNoError, whenAbsent, yqDeviceNotFoundErr);
}

YqStatus DeviceInterface::LoadCalibrationInBootProgram(int serial) {
  if (!WaitForBoot(slots_.Handle())) {
    Disconnect();
    return yqBootErr;
  }
  const bool cached = LoadCacheFile(serial);
  const uint64_t fileDate = cached ? cal::NewestDate(AsImage(calImage_)) : 0;

  // The flash image is read beside the cached one, which stays in use unless
  // the flash holds a newer calibration and all of it could be read.
  std::vector<uint8_t> flash(kCalImageBytes, 0);
  if (!ReadFlashBlock(kCalFirstPage, flash.data())) {
    Disconnect();
    return yqConnectionLostErr;
  }
  const bool flashHasCorrections = cal::HasCorrections(AsImage(flash));
  const uint64_t flashDate = cal::NewestDate(AsImage(flash));

  if (flashHasCorrections && (!cached || flashDate > fileDate)) {
    for (int i = 1; i < kCalReads; ++i) {
      const auto page = static_cast<uint16_t>(kCalFirstPage + kPagesPerRead * i);
      if (!ReadFlashBlock(page, flash.data() + static_cast<size_t>(kFlashReadBytes) * i)) {
        Disconnect();
        return yqConnectionLostErr;
      }
    }
    calImage_.swap(flash);
    // A damaged image still serves this session (the open reports it), but
    // is never cached: the next open reads the flash again.
    correctionsInvalid_ = !cal::IsValidImage(AsImage(calImage_));
    if (!correctionsInvalid_ && cal::HasPlausibleTables(AsImage(calImage_))) {
      SaveCorrectionFile(serial, calImage_.data());
    }
  }
  // Otherwise the cached image (which passed its check when loaded) is at
  // least as new as the flash's, or the flash holds no calibration and the
  // image stays as the cache file or the erased fill left it.
  Disconnect();
  return yqNoError;
}

YqStatus DeviceInterface::EnterRunProgram(int serial) {
  const int booted = ExecuteBootToRunSequence(serial);
  if (booted != yqNoError) return static_cast<YqStatus>(booted);
  // The unit must have come back before it can be polled.
  const YqStatus taken = TakeUnit(serial, yqBootErr);
  if (taken != yqNoError) return taken;
  if (!WaitForBoot(slots_.Handle())) {
    Disconnect();
    return yqBootErr;
  }
  return yqNoError;
}

bool DeviceInterface::LoadCacheFile(int serial) {
  // A file of the wrong size reads nothing; one that fails its check was
  // damaged or written by something else: neither counts as a cache, and
  // nothing of it may stay in the image.
  if (GetCorrectionsFromFile(serial, calImage_.data()) && cal::IsValidImage(AsImage(calImage_)) &&
      cal::HasPlausibleTables(AsImage(calImage_))) {
    return true;
  }
  EraseCalImage();
  return false;
}

void DeviceInterface::DropImplausibleCorrections() {
  auto& image = *reinterpret_cast<YQ70CalData*>(calImage_.data());
  if (!cal::HasCorrections(image) || cal::HasPlausibleTables(image)) return;
  cal::DropCorrections(image);
  correctionsInvalid_ = true;
}

int ExecuteBootToRunSequence(int serial) {
  return instrument::ExecuteBootToRun<BootToRun>(
      GetUSBDeviceHandleBySerial(serial), IsValidFx3Program,
      instrument::BootToRunStatuses<int>{yqNoError, yqDeviceNotFoundErr, yqBootErr}, kConnectRestartPauseMs);
}

}  // namespace yq
