// The yqBoot exports: holding one unit in its boot program and rewriting the
// areas of its flash (flash_map.h).

#include <cstdio>
#include <span>
#include <vector>

#include "yq/core/maintenance/boot_device_finder.h"
#include "yq/core/maintenance/boot_unit.h"
#include "yq/core/maintenance/flash_map.h"
#include "yq/core/transport/unit_flash_writer.h"
#include "yq/core/transport/usb_discovery.h"
#include "yq/core/yq_api.h"
#include "instrument/flash/flash_image.h"
#include "instrument/flash/flash_image_file.h"
#include "instrument/units/manage_devices.h"
#include "instrument/base/system_time.h"
#include "instrument/transport/usb_device.h"

namespace {

using yq::DeviceInterface;
namespace fm = yq::flashmap;

// Wait between presetting a running unit and looking it up again, 3 seconds. A shorter wait risks
// searching for the serial number while the unit is still restarting.
constexpr int kRestartPauseMs = 3000;
// One flash block in bytes, the largest boot or run image that is accepted.
constexpr size_t kFx3SectorBytes = fm::kBlockPages * fm::kPageBytes;

// Keeps the low 16 bits of the page number, the width the flash calls take. Going through unsigned
// gives negative input a defined result: -1 becomes 65535, and 65537 wraps to 1 instead of being
// refused.
uint16_t WirePage(int page) { return static_cast<uint16_t>(static_cast<unsigned>(page) & 0xFFFFu); }

// An image file for an area of `areaBytes`: empty when missing, empty or too
// large for the area (it would run into whatever follows).
std::vector<uint8_t> AreaImage(const char* path, size_t areaBytes) {
  std::vector<uint8_t> image = instrument::GetFileContents(path, areaBytes);
  // An oversized file is dropped whole, never cut to fit, since a truncated image would be flashed
  // as if it were complete. Callers see an empty vector and answer yqFileIOErr.
  if (image.size() > areaBytes) image.clear();
  return image;
}

// The erase works on the whole block holding the page: EraseArea clears an area with one such call
// per block. Other pages in the same block are therefore lost as well.
YqStatus EraseBlock(DeviceInterface& unit, uint32_t page) {
  return unit.EraseFlashPage(static_cast<uint16_t>(page)) == 0 ? yqNoError : yqFlashErr;
}

// Erases the eight blocks of an area with the progress values the tools show.
YqStatus EraseArea(int handle, uint32_t firstPage, bool printPages, double& progress) {
  DeviceInterface* unit = nullptr;
  if (const YqStatus checked = yq::boot::Checked(handle, unit); checked != yqNoError) return checked;
  const auto blocks = fm::AreaBlocks(firstPage);
  for (size_t k = 0; k < blocks.size(); ++k) {
    // Blocks 0 and 1 both show 0.0, block 2 shows 0.125 and block 7 shows 0.75. The test also
    // keeps k - 1 from wrapping round at k = 0, as k is unsigned.
    progress = k < 2 ? 0.0 : 0.125 * static_cast<double>(k - 1);
    if (printPages) std::printf("Erasing Page %d\n", static_cast<int>(blocks[k]));
    // The first failure ends the run. Blocks before it stay erased, and progress keeps the value
    // of the block that failed.
    if (EraseBlock(*unit, blocks[k]) != yqNoError) return yqFlashErr;
  }
  // The last value reported is 0.875, not 1.0, so a caller must take completion from the returned
  // status.
  progress = 0.875;
  return yqNoError;
}

// The caller picks the status for a failed write: the boot sector and the corrections answer
// yqFileIOErr, while the run sector, the FPGA program and single pages answer yqFlashErr.
YqStatus Write(DeviceInterface& unit, std::span<const uint8_t> image, uint32_t firstPage, double& progress,
               YqStatus failure) {
  // The writer takes a byte address, so the page number is scaled by the page size here.
  const int byteAddress = static_cast<int>(firstPage * fm::kPageBytes);
  return yq::WriteBytesToFlash(&unit, image, byteAddress, progress) == 0 ? yqNoError : failure;
}

// Opening for maintenance resets a running unit: one open for measurement in
// this process would be pulled from under its engines.
bool OpenForMeasurement(int serial) { return instrument::ManageDevices::IsOpen(serial); }

}  // namespace

extern "C" {

YqStatus yqBootStrap(int* handle, const char* imagePath) {
  // Only one unit can be held at a time, which is why the handle given out is the constant 0. This
  // test comes before the null test, so a call made while a unit is held gets
  // yqMaxDevicesConnectedErr even with null arguments.
  if (yq::boot::Holding()) return yqMaxDevicesConnectedErr;
  if (handle == nullptr || imagePath == nullptr) return yqNullPtrErr;
  libusb_device_handle* usb = yq::FindInitBootDevice(imagePath);
  if (usb == nullptr) return yqDeviceNotFoundErr;
  if (yq::boot::Hold(usb) != yqNoError) return yqDeviceNotFoundErr;
  *handle = 0;
  return yqNoError;
}

YqStatus yqBootOpenDevice(int* handle) {
  if (handle == nullptr) return yqNullPtrErr;
  if (yq::boot::Holding()) return yqMaxDevicesConnectedErr;
  // Units open in this process are not listed.
  const std::vector<yq::BootState> units = yq::GetAllDevices();
  // The first listed unit decides. If it is in its run program the call fails, and later entries
  // are not looked at; yqBootOpenDeviceBySerial is the way to reach a particular unit.
  if (units.empty() || units.front().isRun) return yqDeviceNotFoundErr;
  libusb_device_handle* usb = yq::GetUSBDeviceHandleBySerial(units.front().serial);
  if (usb == nullptr) return yqDeviceNotFoundErr;
  if (yq::boot::Hold(usb) != yqNoError) return yqDeviceNotFoundErr;
  *handle = 0;
  return yqNoError;
}

YqStatus yqBootOpenDeviceBySerial(int* handle, int serial) {
  if (handle == nullptr) return yqNullPtrErr;
  if (yq::boot::Holding()) return yqMaxDevicesConnectedErr;
  if (OpenForMeasurement(serial)) return yqInvalidDeviceErr;
  libusb_device_handle* usb = yq::GetUSBDeviceHandleBySerial(serial);
  if (usb == nullptr) return yqDeviceNotFoundErr;
  // A running unit is preset, given time to restart and then looked up afresh by the same serial
  // number. The old USB handle is closed before the second lookup, so that it is not leaked when
  // usb is overwritten.
  if (yq::IsUSBRunDevice(usb)) {
    instrument::PresetUSBDevice(usb);
    instrument::SystemSleep(kRestartPauseMs);
    instrument::CloseUSBDevice(usb);
    usb = yq::GetUSBDeviceHandleBySerial(serial);
    if (usb == nullptr) return yqDeviceNotFoundErr;
  }
  // Reached both by a unit found in its boot program and by one that was just restarted. If the
  // unit is still not in the boot program, the handle is closed here, because Hold has not yet
  // been given it.
  if (!yq::IsUSBBootDevice(usb)) {
    instrument::CloseUSBDevice(usb);
    return yqDeviceNotFoundErr;
  }
  if (yq::boot::Hold(usb) != yqNoError) return yqDeviceNotFoundErr;
  *handle = 0;
  return yqNoError;
}

YqStatus yqBootCloseDevice(int handle) {
  if (handle != 0) return yqInvalidDeviceErr;
  // When Release reports false, the caller gets the same answer as for a wrong handle.
  return yq::boot::Release() ? yqNoError : yqInvalidDeviceErr;
}

YqStatus yqBootGetSerial(int handle, int* serial) {
  if (handle != 0) return yqInvalidDeviceErr;
  DeviceInterface* unit = nullptr;
  if (const YqStatus checked = yq::boot::Checked(handle, unit); checked != yqNoError) return checked;
  if (serial == nullptr) return yqNullPtrErr;
  *serial = unit->SerialNumber();
  return yqNoError;
}

// Goes through yqBootClearFlashPage, which checks the handle, so no check is needed here.
YqStatus yqBootClearBootSector(int handle) { return yqBootClearFlashPage(handle, fm::kBootSectorPage); }

YqStatus yqBootClearRunSector(int handle) { return yqBootClearFlashPage(handle, fm::kRunSectorPage); }

YqStatus yqBootWriteBootSector(int handle, const char* imagePath, int serial) {
  DeviceInterface* unit = nullptr;
  if (const YqStatus checked = yq::boot::Checked(handle, unit); checked != yqNoError) return checked;
  std::vector<uint8_t> image = AreaImage(imagePath, kFx3SectorBytes);
  // The whole image is loaded and patched in memory before the first write, so an unreadable file
  // or a missing version leaves the flash as it was.
  if (image.empty()) return yqFileIOErr;
  // An image without a serial marker keeps its own; the tools carry on.
  instrument::UpdateImgSerial(image, serial);
  uint16_t version = 0;
  if (!instrument::GetBootVersionFromFile(image, version)) return yqFileIOErr;
  // The boot loader finds the version in the image's last two bytes.
  image[image.size() - 1] = static_cast<uint8_t>(version & 0xFF);
  // The version is stored high byte first: 0x0102 ends the image with the bytes 01 02.
  image[image.size() - 2] = static_cast<uint8_t>(version >> 8);
  // The writer needs somewhere to report progress, but this export has no parameter for it, so the
  // value is discarded.
  double progress = 0.0;
  return Write(*unit, image, fm::kBootSectorPage, progress, yqFileIOErr);
}

YqStatus yqBootWriteRunSector(int handle, const char* imagePath, int serial) {
  DeviceInterface* unit = nullptr;
  if (const YqStatus checked = yq::boot::Checked(handle, unit); checked != yqNoError) return checked;
  std::vector<uint8_t> image = AreaImage(imagePath, kFx3SectorBytes);
  if (image.empty()) return yqFileIOErr;
  // A serial below 1 means "keep the unit's own": with 0 the image gets the number the held unit
  // reports. The boot-sector export has no such rule and hands its serial on as given.
  instrument::UpdateImgSerial(image, serial < 1 ? unit->SerialNumber() : serial);
  double progress = 0.0;
  return Write(*unit, image, fm::kRunSectorPage, progress, yqFlashErr);
}

YqStatus yqBootClearFPGAProgram(int handle, double& progress) {
  // Prints each page number to standard output as it goes; clearing the corrections runs the same
  // loop silently.
  return EraseArea(handle, fm::kFPGAFirstPage, true, progress);
}

YqStatus yqBootClearCorrections(int handle, double& progress) {
  return EraseArea(handle, fm::kCalibrationFirstPage, false, progress);
}

YqStatus yqBootWriteFPGAProgram(int handle, const char* imagePath, double& progress) {
  DeviceInterface* unit = nullptr;
  if (const YqStatus checked = yq::boot::Checked(handle, unit); checked != yqNoError) return checked;
  // The limit is the whole FPGA area, not one block as for the boot and run sectors.
  const std::vector<uint8_t> image = AreaImage(imagePath, fm::kAreaBytes);
  if (image.empty()) return yqFileIOErr;
  return Write(*unit, image, fm::kFPGAFirstPage, progress, yqFlashErr);
}

YqStatus yqBootWriteCorrections(int handle, const uint8_t* image, double& progress) {
  DeviceInterface* unit = nullptr;
  if (const YqStatus checked = yq::boot::Checked(handle, unit); checked != yqNoError) return checked;
  if (image == nullptr) return yqNullPtrErr;
  // Exactly kAreaBytes are read from the pointer. The interface carries no length, so the caller
  // must supply a buffer of at least that size.
  return Write(*unit, std::span(image, fm::kAreaBytes), fm::kCalibrationFirstPage, progress, yqFileIOErr);
}

YqStatus yqBootWriteFlashPage(int handle, int page, const uint8_t* data) {
  DeviceInterface* unit = nullptr;
  if (const YqStatus checked = yq::boot::Checked(handle, unit); checked != yqNoError) return checked;
  if (data == nullptr) return yqNullPtrErr;
  // Read back like every other write: a page programmed over unerased bits
  // holds something else than was sent.
  double progress = 0.0;
  // One full page is taken from data, whatever part of it the caller cares about.
  return Write(*unit, std::span(data, fm::kPageBytes), WirePage(page), progress, yqFlashErr);
}

YqStatus yqBootReadFlashPage(int handle, int page, uint8_t* data) {
  DeviceInterface* unit = nullptr;
  if (const YqStatus checked = yq::boot::Checked(handle, unit); checked != yqNoError) return checked;
  if (data == nullptr) return yqNullPtrErr;
  return unit->ReadFlashPage(WirePage(page), data) == 0 ? yqNoError : yqFlashErr;
}

YqStatus yqBootClearFlashPage(int handle, int page) {
  DeviceInterface* unit = nullptr;
  if (const YqStatus checked = yq::boot::Checked(handle, unit); checked != yqNoError) return checked;
  // Takes any page, not only the first of a block, and shares the 16-bit wrap of WirePage with the
  // page read and write.
  return EraseBlock(*unit, WirePage(page));
}

}  // extern "C"
