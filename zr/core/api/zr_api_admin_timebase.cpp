// zrAdmin exports of the timebase (coarse tune) DAC: read, set, reload from
// the calibration image, and the rewrite of the calibration image's timebase
// table in the unit's flash.

#include <cstring>
#include <mutex>
#include <vector>

#include "zr/core/calibration/cal_data.h"
#include "zr/core/calibration/cal_data_cache.h"
#include "zr/core/maintenance/maintenance_flash_layout.h"
#include "instrument/flash/flash_image_writer.h"
#include "instrument/base/system_time.h"
#include "zr/core/api/zr_api_admin_device.h"
#include "zr/core/api/zr_api_frame.h"

// The exports stay at global scope, as C functions; what they call is the
// library's.
using namespace zr;

namespace {

// The timebase table opens the image's page at the start of the corrections
// proper (image offset 0x40000, flash page 1280).
constexpr size_t kTimebasePageOffset = zr::kCorrectionsOffset;
constexpr auto kTimebaseFlashPage =
    static_cast<uint16_t>(zr::kCalibrationFirstPage + kTimebasePageOffset / zr::kPageBytes);
constexpr size_t kImageBufferBytes = zr::kZR90ImageSize;

bool GPSDisciplinesTimebase(const Device& d) {
  ZrBool update = zrFalse;
  d.GetGPSTimebaseUpdate(&update);
  return update == zrTrue;
}

// Sends the new value and adds it, dated now, to the corrections' image.
ZrStatus AddNewTimebase(Device& d, uint16_t value) {
  if (!d.IsIdleState() || GPSDisciplinesTimebase(d)) return zrInvalidConfigurationErr;
  DeviceAdmin::ApplyTimebase(d, value);
  if (!d.Corrections().AddNewTimebaseCorrection(value, instrument::GetEpochSeconds())) return zrCalErr;
  return zrNoError;
}

// The cache file must hold what the flash now holds: a unit found in its run
// program opens from the cache without reading the flash. A cache that cannot
// be brought up to date is removed, so the next open reads the flash.
void RefreshCachedTimebasePage(int serial, bool isZR90, const uint8_t* page) {
  std::vector<uint8_t> cached(kImageBufferBytes);
  if (!GetCorrectionsFromFile(serial, cached.data(), isZR90)) return;
  std::memcpy(cached.data() + kTimebasePageOffset, page, zr::kPageBytes);
  if (!SaveCorrectionFile(serial, cached.data(), isZR90)) DeleteCorrectionsFile(serial);
}

// Writes the image's timebase page through the open maintenance session and
// reads it back: NOR flash keeps a bit cleared that the page would set, so a
// page that differs from the flash's former contents outside the free table
// entries does not take.
ZrStatus WriteTimebasePage(int serial, bool isZR90, const uint8_t* page) {
  if (zrConfigUSBWriteFlashPage(0, kTimebaseFlashPage, page) != zrInitNoError) return zrConnectionLostErr;
  std::vector<uint8_t> block(instrument::FlashPageAccess::kBlockBytes);
  if (zrConfigUSBReadFlashPage(0, kTimebaseFlashPage, block.data()) != zrInitNoError) {
    return zrConnectionLostErr;
  }
  if (std::memcmp(block.data(), page, zr::kPageBytes) != 0) return zrFlashVerifyErr;
  RefreshCachedTimebasePage(serial, isZR90, block.data());
  return zrNoError;
}

}  // namespace

ZrStatus zrAdminGetCoarseTuneVal(int device, uint16_t* value) {
  return WithDevice(device, [&](Device& d) {
    if (value == nullptr) return zrNullPtrErr;
    *value = DeviceAdmin::TimebaseDac(d);
    return zrNoError;
  });
}

ZrStatus zrAdminSetCoarseTuneVal(int device, uint16_t value) {
  return WithDevice(device, [&](Device& d) {
    if (!d.IsIdleState()) return zrInvalidConfigurationErr;
    return DeviceAdmin::ApplyTimebase(d, value);
  });
}

ZrStatus zrAdminLoadFlashTimebaseCal(int device) {
  return WithDevice(device, [&](Device& d) {
    if (!d.IsIdleState() || GPSDisciplinesTimebase(d)) return zrInvalidConfigurationErr;
    uint16_t dac = DeviceAdmin::TimebaseDac(d);
    uint64_t unusedTime = 0;
    d.Corrections().GetNewestTuningValue(dac, unusedTime);
    return DeviceAdmin::ApplyTimebase(d, dac);
  });
}

ZrStatus zrAdminWriteNewTimebaseCal(int device, uint16_t value) {
  return Guarded([&]() -> ZrStatus {
    int serial = 0;
    bool isZR90 = false;
    std::vector<uint8_t> image(kImageBufferBytes, 0);
    {
      DeviceTable& table = ExportPolicy::Table();
      std::lock_guard lock(table.Mutex());
      Device* d = table.At(device);
      if (d == nullptr) return ExportPolicy::kNoDevice;
      // Only the USB models have the maintenance identity the page is written
      // through; a networked unit is refused before anything is closed.
      if (d->IsNetworked()) return zrInvalidConfigurationErr;
      const ZrStatus added = AddNewTimebase(*d, value);
      if (added != zrNoError) return added;
      serial = d->Info().serialNumber;
      isZR90 = d->IsZR90();
      if (isZR90) {
        std::memcpy(image.data(), &d->Corrections().ZR90Image(), sizeof(ZR90CalData));
      } else {
        std::memcpy(image.data(), &d->Corrections().ZR80Image(), sizeof(ZR80CalData));
      }
      table.Take(device)->CloseDevice();
    }

    int maintenance = -1;
    if (zrConfigUSBOpenDeviceBySerial(&maintenance, serial) != zrInitNoError) return zrDeviceNotFoundErr;
    const ZrStatus written = WriteTimebasePage(serial, isZR90, image.data() + kTimebasePageOffset);
    zrConfigUSBCloseDevice(maintenance);

    // The unit comes back in the lowest free slot, normally the one it had.
    int reopened = -1;
    const ZrStatus opened = zrOpenDeviceBySerial(&reopened, serial);
    return written != zrNoError ? written : opened;
  });
}
