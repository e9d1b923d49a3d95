// The zrConfigUSB exports: flash maintenance of the USB models through the
// session of maintenance_usb.h. Results are ZrInitStatus values. Functions on
// the session check, in this order: a session is open (5), the handle is 0
// (3), the required pointers (4).

#include <algorithm>
#include <cstdio>
#include <vector>

#include "zr/core/transport/device_interface.h"
#include "zr/core/maintenance/maintenance_flash_layout.h"
#include "zr/core/maintenance/maintenance_usb.h"
#include "instrument/base/little_endian.h"
#include "instrument/units/export_checks.h"
#include "zr/core/transport/usb_discovery.h"
#include "instrument/units/open_refusal.h"

// The exports stay at global scope, as C functions; what they call is the
// library's.
using namespace zr;

namespace {

// Caps what zrConfigUSBGetDeviceList writes, so a caller's array needs room for 16 serial numbers.
// Units beyond that are left out without an error.
constexpr int kMaxListed = 16;

constexpr instrument::FlashWriteOptions kUsbFlashWriteOptions{zrFlashVerifyErr, true};

// The session checks every function but the list, open and text ones makes.
ZrInitStatus CheckSession(int handle, DeviceInterface*& unit) {
  // The unit is assigned before any check, so it can be null when this returns. Callers may use it
  // only after zrInitNoError.
  unit = zr::UsbMaintenanceUnit();
  if (unit == nullptr) return zrInitDeviceNotConnected;
  // There is a single session, and 0 is the handle OpenFirst gives out for it, so any other value
  // is refused.
  if (handle != 0) return zrInitInvalidDevice;
  return zrInitNoError;
}

// Runs body(unit) after the session checks; exceptions (memory or threads
// running out) become a transfer error.
template <typename Body>
ZrInitStatus WithUnit(int handle, Body&& body) noexcept {
  try {
    DeviceInterface* unit = nullptr;
    const ZrInitStatus checked = CheckSession(handle, unit);
    if (checked != zrInitNoError) return checked;
    return body(*unit);
  } catch (...) {
    return zrInitTransferError;
  }
}

// Folds each transport failure into one code; which ZrStatus it was is lost to the caller.
ZrInitStatus TransferResult(ZrStatus status) {
  return status == zrNoError ? zrInitNoError : zrInitTransferError;
}

// Every page of the layout lies below 65536, the USB models' page numbers.
ZrInitStatus Erase(DeviceInterface& unit, uint32_t page) {
  // The cast keeps only the low 16 bits, so 65536 would become page 0 and erase the wrong place.
  // Page arithmetic in the callers has to stay below that limit.
  return TransferResult(unit.EraseFlashPage(static_cast<uint16_t>(page), zr::UsbMaintenanceBootVersion()));
}

// Decides how many calibration blocks are cleared and how many image bytes are written, so both
// correction functions must ask it the same way.
bool IsZR90Unit(const DeviceInterface& unit) { return unit.GetDeviceType() == zrDeviceTypeZR90B; }

// Writes the handle only on success; after a refusal the caller's variable keeps its old value.
ZrInitStatus OpenFirst(int* handle, int serial) {
  const ZrInitStatus opened = zr::OpenUsbMaintenance(serial);
  if (opened == zrInitNoError) *handle = 0;
  return opened;
}

}  // namespace

ZrInitStatus zrConfigUSBGetDeviceList(int* serials, int* count) {
  if (serials == nullptr || count == nullptr) return zrInitNullPtr;
  try {
    // The search finishes before anything is written, so if it throws, both the array and the
    // count are left as they were.
    const std::vector<BootState> units = GetAllDevices();
    // With 20 units found, n is 16 and the count reports 16, not 20. With none found, the count is
    // 0 and the call still succeeds.
    const int n = std::min(static_cast<int>(units.size()), kMaxListed);
    for (int i = 0; i < n; ++i) serials[i] = units[static_cast<size_t>(i)].serialNumber;
    *count = n;
    return zrInitNoError;
  } catch (...) {
    return zrInitTransferError;
  }
}

ZrInitStatus zrConfigUSBOpenDevice(int* handle) {
  // An open session is reported ahead of a null handle pointer, the same order in all three open
  // functions.
  if (zr::UsbMaintenanceUnit() != nullptr) return zrInitDeviceAlreadyOpen;
  if (handle == nullptr) return zrInitNullPtr;
  return instrument::exportcheck::Guarded<zrInitTransferError>([&] {
    // Only a unit in its boot program is taken unasked.
    const std::vector<BootState> units = GetAllDevices();
    // Only the first unit of the list is considered. If that one is running its normal program the
    // answer is "not found", even when a later unit is in its boot program.
    if (units.empty() || units.front().isRun) return zrInitDeviceNotFound;
    return OpenFirst(handle, units.front().serialNumber);
  });
}

ZrInitStatus zrConfigUSBOpenDeviceBySerial(int* handle, int serial) {
  if (zr::UsbMaintenanceUnit() != nullptr) return zrInitDeviceAlreadyOpen;
  if (handle == nullptr) return zrInitNullPtr;
  // Naming a serial number is the explicit request that zrConfigUSBOpenDevice lacks, so no run
  // state is checked here.
  return instrument::exportcheck::Guarded<zrInitTransferError>([&] { return OpenFirst(handle, serial); });
}

ZrInitStatus zrConfigUSBBootstrapDevice(int* handle, const char* path) {
  if (zr::UsbMaintenanceUnit() != nullptr) return zrInitDeviceAlreadyOpen;
  // The path is required but only compared with null; it is not opened or read.
  if (handle == nullptr || path == nullptr) return zrInitNullPtr;
  // No boot loader is ever found this way: units carry their boot program.
  return instrument::exportcheck::Guarded<zrInitTransferError>([] { return zrInitDeviceNotFound; });
}

ZrInitStatus zrConfigUSBGetBootVersion(int handle, uint32_t* version) {
  return WithUnit(handle, [&](DeviceInterface& unit) {
    // Tested inside the body so that session and handle errors come first.
    if (version == nullptr) return zrInitNullPtr;
    return TransferResult(unit.GetBootVersionNumber(*version));
  });
}

// The handle is left unnamed and has no effect: while a session is open, any value gets the serial
// number.
ZrInitStatus zrConfigUSBGetDeviceSerial(int, int* serial) {
  DeviceInterface* unit = zr::UsbMaintenanceUnit();
  if (unit == nullptr) return zrInitDeviceNotConnected;
  if (serial == nullptr) return zrInitNullPtr;
  *serial = unit->SerialNumber();
  return zrInitNoError;
}

// Takes the serial number from the first four bytes of the first calibration page, least
// significant byte first: 15 CD 5B 07 in hex gives 123456789. It bypasses WithUnit because the
// handle is ignored here, and therefore needs its own catch for the buffer allocation.
ZrInitStatus zrConfigUSBGetSerialFromFlash(int, int* serial) {
  DeviceInterface* unit = zr::UsbMaintenanceUnit();
  if (unit == nullptr) return zrInitDeviceNotConnected;
  if (serial == nullptr) return zrInitNullPtr;
  try {
    std::vector<uint8_t> block(instrument::FlashPageAccess::kBlockBytes);
    if (unit->ReadFlashPage(zr::kCalibrationFirstPage, block.data()) != zrNoError) return zrInitTransferError;
    *serial = static_cast<int>(instrument::LoadLE32(block.data()));
    return zrInitNoError;
  } catch (...) {
    return zrInitTransferError;
  }
}

ZrInitStatus zrConfigUSBCloseDevice(int handle) {
  return WithUnit(handle, [](DeviceInterface&) {
    zr::CloseUsbMaintenance();
    return zrInitNoError;
  });
}

// Presetting ends the session exactly as closing does, so a caller has to open the unit again
// before going on.
ZrInitStatus zrConfigUSBPreset(int handle) { return zrConfigUSBCloseDevice(handle); }

ZrInitStatus zrConfigUSBGetDeviceType(int handle, ZrDeviceType* type) {
  return WithUnit(handle, [&](DeviceInterface& unit) {
    if (type == nullptr) return zrInitNullPtr;
    *type = unit.GetDeviceType();
    return zrInitNoError;
  });
}

ZrInitStatus zrConfigUSBWriteHMCEnableBit(int handle) {
  return WithUnit(handle, [](DeviceInterface& unit) {
    // The page and its data() pointer stay in one expression, so a temporary page lives until the
    // write has returned. Keeping only the pointer in a variable could leave it dangling.
    return TransferResult(unit.WriteFlashPage(zr::kHMCEnablePage, zr::FlagPage(1).data()));
  });
}

ZrInitStatus zrConfigUSBWriteLOCalData(int handle, const uint8_t* data) {
  return WithUnit(handle, [&](DeviceInterface& unit) {
    if (data == nullptr) return zrInitNullPtr;
    // The data must hold kLODataPages times kPageBytes bytes, as no length is passed. Page k comes
    // from offset k times kPageBytes. The first failure stops the loop, and pages already written
    // stay written.
    for (uint32_t k = 0; k < zr::kLODataPages; ++k) {
      const auto page = static_cast<uint16_t>(zr::kLODataFirstPage + k);
      if (unit.WriteFlashPage(page, data + zr::kPageBytes * k) != zrNoError) {
        return zrInitTransferError;
      }
    }
    return zrInitNoError;
  });
}

ZrInitStatus zrConfigUSBClearLOCalData(int handle) {
  return WithUnit(handle, [](DeviceInterface& unit) { return Erase(unit, zr::kCalibrationFirstPage); });
}

ZrInitStatus zrConfigUSBEraseFlashPage(int handle, uint16_t page) {
  // The parameter is already 16 bits wide, so the narrowing in Erase cannot change it.
  return WithUnit(handle, [&](DeviceInterface& unit) { return Erase(unit, page); });
}

ZrInitStatus zrConfigUSBClearBootSector(int handle) {
  return WithUnit(handle, [](DeviceInterface& unit) { return Erase(unit, zr::kFx3FirstPage); });
}

ZrInitStatus zrConfigUSBClearRunSector(int handle) {
  return WithUnit(handle, [](DeviceInterface& unit) { return Erase(unit, zr::kRunSectorPage); });
}

// The firmware writers of the USB models are not part of this library: they
// answer "File IO error" and write nothing.
ZrInitStatus zrConfigUSBWriteBootSector(int handle, const char*, int) {
  // Going through WithUnit still matters: a missing session or wrong handle is reported before the
  // file error.
  return WithUnit(handle, [](DeviceInterface&) { return zrInitFileIOError; });
}

ZrInitStatus zrConfigUSBWriteRunSector(int handle, const char*, int) {
  return WithUnit(handle, [](DeviceInterface&) { return zrInitFileIOError; });
}

ZrInitStatus zrConfigUSBWriteFPGAProgram(int handle, const char*, double&) {
  return WithUnit(handle, [](DeviceInterface&) { return zrInitFileIOError; });
}

ZrInitStatus zrConfigUSBClearFPGAProgram(int handle, double& progress) {
  return WithUnit(handle, [&](DeviceInterface& unit) {
    // Reset only after the session checks, so a refused call leaves the caller's progress value
    // alone.
    progress = 0.0;
    for (int k = 0; k < zr::kFPGABlocks; ++k) {
      // Steps by whole blocks: k = 3 erases at the first page plus three times kBlockPages.
      const uint32_t page = zr::kFPGAFirstPage + zr::kBlockPages * static_cast<uint32_t>(k);
      std::printf("Erasing Page %d\n", static_cast<int>(page));
      const ZrInitStatus erased = Erase(unit, page);
      if (erased != zrInitNoError) return erased;
      // Set after the erase from the index of the block just done; with 4 blocks it would read 0,
      // 0.25, 0.5 and 0.75. Completion is told by the return value, not by progress reaching 1.
      // The cast avoids integer division, which would give 0 each time.
      progress = k / static_cast<double>(zr::kFPGABlocks);
    }
    return zrInitNoError;
  });
}

ZrInitStatus zrConfigUSBClearCorrections(int handle, double& progress) {
  return WithUnit(handle, [&](DeviceInterface& unit) {
    // The count depends on the model, so it is read from the open unit before the loop.
    const int blocks = zr::CalibrationClearBlocks(IsZR90Unit(unit));
    progress = 0.0;
    for (int k = 0; k < blocks; ++k) {
      const ZrInitStatus erased =
          Erase(unit, zr::kCalibrationClearFirstPage + zr::kBlockPages * static_cast<uint32_t>(k));
      if (erased != zrInitNoError) return erased;
      progress = k / static_cast<double>(blocks);
    }
    return zrInitNoError;
  });
}

ZrInitStatus zrConfigUSBWriteCorrections(int handle, const uint8_t* image, double& progress) {
  return WithUnit(handle, [&](DeviceInterface& unit) {
    if (image == nullptr) return zrInitNullPtr;
    const size_t bytes = zr::CalibrationImageBytes(IsZR90Unit(unit));
    // The image must hold the full byte count for the connected model, since no length is passed.
    // All of it is copied before any flash is written.
    const std::vector<uint8_t> copy(image, image + bytes);
    TransportFlashAccess flash(unit);
    const int written = instrument::WriteBytesToFlash(flash, copy, zr::kCalibrationStartByte, progress, kUsbFlashWriteOptions);
    // A nonzero result from the writer becomes a file error here, not the transfer error that the
    // page functions return.
    return written == 0 ? zrInitNoError : zrInitFileIOError;
  });
}

ZrInitStatus zrConfigUSBUnloadFx3Program(int handle) {
  return WithUnit(handle, [](DeviceInterface& unit) {
    // The unit belongs to the session, so it must be told to unload before the session is closed;
    // the reverse order would use it after closing.
    unit.UnloadFx3();
    zr::CloseUsbMaintenance();
    return zrInitNoError;
  });
}

ZrInitStatus zrConfigUSBWriteFlashPage(int handle, uint16_t page, const uint8_t* data) {
  return WithUnit(handle, [&](DeviceInterface& unit) {
    if (data == nullptr) return zrInitNullPtr;
    return TransferResult(unit.WriteFlashPage(page, data));
  });
}

ZrInitStatus zrConfigUSBReadFlashPage(int handle, uint16_t page, uint8_t* dst) {
  return WithUnit(handle, [&](DeviceInterface& unit) {
    if (dst == nullptr) return zrInitNullPtr;
    return TransferResult(unit.ReadFlashPage(page, dst));
  });
}

ZrInitStatus zrConfigUSBLoadFPGA(int handle) {
  return WithUnit(handle, [](DeviceInterface& unit) { return TransferResult(unit.BootFPGA()); });
}

const char* zrConfigUSBGetErrorString(ZrInitStatus status) {
  switch (status) {
    case zrInitNoError: return "No error";
    case zrInitDeviceAlreadyOpen: return "Device already open";
    // The one text not returned as a plain literal: OpenFailureText receives it and decides what
    // the caller sees.
    case zrInitDeviceNotFound: return instrument::openrefusal::OpenFailureText("Device not found");
    case zrInitInvalidDevice: return "Invalid device specified";
    case zrInitNullPtr: return "Null ptr";
    case zrInitDeviceNotConnected: return "Device not connected";
    case zrInitTransferError: return "Transfer error";
    case zrInitFileIOError: return "File IO error";
  }
  // Reached by a value that matches no case, such as an arbitrary integer cast to the enumeration
  // by a C caller.
  return "Unknown Error";
}
