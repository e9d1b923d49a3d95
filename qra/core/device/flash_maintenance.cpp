/*
 * Programs, reads and erases the unit's flash in whole pages and sectors. The public functions
 * choose an area from fixed constants or from the model's map and pass it to the helpers, which
 * run inside one InSpiMode bracket per operation. Images and tables go to and from flash as the
 * raw bytes of their structs, so those layouts are the flash format. Appending to the DAC log also
 * has to keep three copies in step: the flash, the calibration in use and the correction file on
 * the host.
 */
#include "qra/core/device/flash_maintenance.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>

#include "qra/core/calibration/cal_cache.h"
#include "qra/core/model/flash_map.h"
#include "instrument/flash/flash_blank.h"

namespace qra {
namespace {

using Page = std::array<uint8_t, kFlashPageBytes>;

const FlashMap& MapOf(const Device& device) { return FlashMapOf(device.GetDeviceType() == QRA80); }

// SPI mode around `body`: its status, or the failure of switching off.
template <typename Body>
int InSpiMode(Device& device, Body body) {
  // If the mode cannot be switched on, the body is not run and no switching off is tried.
  const int on = device.SetSpiMode(true);
  if (on != qraNoError) return on;
  const int status = body();
  // Switched off even after a failed body, so an error does not leave the unit in SPI mode. The
  // body's failure is the one reported when both fail.
  const int off = device.SetSpiMode(false);
  return status != qraNoError ? status : off;
}

// Both ends are inclusive. The caller must already be in SPI mode, as for the other helpers that
// take a page or sector.
int ClearSectors(Device& device, int first, int last) {
  for (int sector = first; sector <= last; ++sector) {
    if (const int status = device.ClearFlash(sector); status != qraNoError) return status;
  }
  return qraNoError;
}

// has |= the page holds anything. The read's status.
int PageHoldsData(Device& device, int page, bool& has) {
  // The buffer is not initialised, so it is examined only after a successful read. `has` is never
  // set to false here: callers clear it once and gather the result over several pages.
  Page bytes;
  const int status = device.ReadFlash(page, bytes.data());
  if (status == qraNoError && !instrument::IsFlashBlank(bytes)) has = true;
  return status;
}

// Reads straight into the caller's object, one full page per step, so Image has to be a whole
// number of pages. After a failure the pages already read stay in it.
template <typename Image>
int ReadImage(Device& device, Image& image) {
  return InSpiMode(device, [&] {
    auto* bytes = reinterpret_cast<uint8_t*>(&image);
    for (size_t at = 0; at < sizeof(Image); at += kFlashPageBytes) {
      const int page = kCalFlashFirstPage + static_cast<int>(at / kFlashPageBytes);
      if (const int status = device.ReadFlash(page, bytes + at); status != qraNoError) return status;
    }
    // The cast gives both returns of the lambda the type int, which its deduced return type needs.
    return static_cast<int>(qraNoError);
  });
}

int WritePages(Device& device, int firstPage, const uint8_t* bytes, size_t size) {
  for (size_t at = 0; at < size; at += kFlashPageBytes) {
    const int page = firstPage + static_cast<int>(at / kFlashPageBytes);
    if (const int status = device.WriteFlash(page, bytes + at); status != qraNoError) return status;
  }
  return qraNoError;
}

template <typename Image>
int WriteImage(Device& device, const Image& image) {
  return InSpiMode(device, [&] {
    return WritePages(device, kCalFlashFirstPage, reinterpret_cast<const uint8_t*>(&image),
                      sizeof(Image));
  });
}

// The page holding DAC log entry `index` of the image, with every byte 0xFF
// but that entry's two. Flash programming only clears bits, so writing it
// changes nothing else, and a log entry never shares a write with the bytes
// of another area.
void DacEntryPage(size_t tableOffset, int index, uint16_t code, int& page, Page& bytes) {
  // Byte address counted from the start of flash. The page is then the quotient by the page size
  // and the place within it the remainder.
  const size_t at = static_cast<size_t>(kCalFlashFirstPage) * kFlashPageBytes + tableOffset +
                    2 * static_cast<size_t>(index);
  page = static_cast<int>(at / kFlashPageBytes);
  bytes.fill(0xFF);
  const size_t within = at % kFlashPageBytes;
  // Low byte first: code 0xA8F6 is stored as 0xF6, then 0xA8.
  bytes[within] = static_cast<uint8_t>(code);
  bytes[within + 1] = static_cast<uint8_t>(code >> 8);
}

// The QRA50's log is the whole last page of its image: that page is written
// with the log as it now stands.
static_assert(offsetof(Qra50CalData, dacTable) % kFlashPageBytes == 0 &&
              sizeof(Qra50CalData::dacTable) == kFlashPageBytes);
// A QRA80 log entry never straddles two pages.
static_assert(offsetof(Qra80CalData, dacTable) % 2 == 0);

// The index goes unused because the whole log page is written; the parameter keeps both overloads
// callable from AppendDacEntry. The new code must already be in image.dacTable.
int WriteDacEntry(Device& device, const Qra50CalData& image, int) {
  const int page = kCalFlashFirstPage + static_cast<int>(offsetof(Qra50CalData, dacTable) / kFlashPageBytes);
  return device.WriteFlash(page, reinterpret_cast<const uint8_t*>(image.dacTable));
}

// Only the entry at `index` is programmed, taken from the image, so the caller stores the code
// there first.
int WriteDacEntry(Device& device, const Qra80CalData& image, int index) {
  int page = 0;
  Page bytes;
  DacEntryPage(offsetof(Qra80CalData, dacTable), index, image.dacTable[index], page, bytes);
  return device.WriteFlash(page, bytes.data());
}

template <typename Image>
int AppendDacEntry(Device& device, uint16_t code) {
  Calibration& calibration = device.GetCalibration();
  // A copy is edited, so a failed write leaves the calibration in use as it was.
  auto image = std::make_unique<Image>();
  calibration.GetCalData(*image);
  uint16_t* const end = image->dacTable + kDacTableEntries;
  // Entries fill from the front, so the first free one follows the latest code. A full log returns
  // before SPI mode is entered, and the correction file then stays too.
  uint16_t* const free = std::find(image->dacTable, end, kDacFreeEntry);
  if (free == end) return qraInvalidOperationErr;
  *free = code;
  const int index = static_cast<int>(free - image->dacTable);
  const int status = InSpiMode(device, [&] { return WriteDacEntry(device, *image, index); });
  // Memory takes the new code only once flash holds it. The file is removed even after a failure,
  // since it can no longer be assumed to match the flash.
  if (status == qraNoError) calibration.SetCalData(*image);
  RemoveCorrectionFile(device.GetSerialNumber());
  return status;
}

}  // namespace

int ClearFx3(Device& device) {
  return InSpiMode(device, [&] { return ClearSectors(device, kFx3FirstSector, kFx3LastSector); });
}

// Cleared before SPI mode is tried, so `has` is defined on every path; false means an empty area
// only together with qraNoError.
int HasFx3(Device& device, bool& has) {
  has = false;
  return InSpiMode(device, [&] {
    for (int sector = kFx3FirstSector; sector <= kFx3LastSector; ++sector) {
      const int status = PageHoldsData(device, sector * kFlashPagesPerSector, has);
      if (status != qraNoError) return status;
    }
    return static_cast<int>(qraNoError);
  });
}

int ClearAdjustments(Device& device) {
  return InSpiMode(device, [&] { return ClearSectors(device, kCalFirstSector, MapOf(device).calLastSector); });
}

// The loop goes on after a hit, so a read failure in a later sector is still reported, with `has`
// possibly true already.
int HasAdjustments(Device& device, bool& has) {
  has = false;
  return InSpiMode(device, [&] {
    for (int sector = kCalFirstSector; sector <= MapOf(device).calLastSector; ++sector) {
      const int status = PageHoldsData(device, sector * kFlashPagesPerSector, has);
      if (status != qraNoError) return status;
    }
    return static_cast<int>(qraNoError);
  });
}

int ReadAdjustments(Device& device, Qra50CalData& image) { return ReadImage(device, image); }
int ReadAdjustments(Device& device, Qra80CalData& image) { return ReadImage(device, image); }
int WriteAdjustments(Device& device, const Qra50CalData& image) { return WriteImage(device, image); }
int WriteAdjustments(Device& device, const Qra80CalData& image) { return WriteImage(device, image); }

// Erasing works by sector, so the page number is turned into the sector that contains it, and
// everything in that sector is erased.
int ClearVcoTable(Device& device) {
  return InSpiMode(device, [&] { return device.ClearFlash(MapOf(device).vcoTablePage / kFlashPagesPerSector); });
}

// Looks at the table's first page only.
int HasVcoTable(Device& device, bool& has) {
  has = false;
  return InSpiMode(device, [&] { return PageHoldsData(device, MapOf(device).vcoTablePage, has); });
}

// Programs without erasing. Bits already cleared stay cleared, so an old table has to be erased
// with ClearVcoTable first.
int WriteVcoTable(Device& device, const QraCBBData& table) {
  return InSpiMode(device, [&] {
    return WritePages(device, MapOf(device).vcoTablePage, reinterpret_cast<const uint8_t*>(&table),
                      sizeof table);
  });
}

// The model decides the image type, and with it where the log lies and whether a page or a single
// entry is programmed.
int WriteNewDACToFlash(Device& device, uint16_t code) {
  return device.GetDeviceType() == QRA80 ? AppendDacEntry<Qra80CalData>(device, code)
                                         : AppendDacEntry<Qra50CalData>(device, code);
}

}  // namespace qra
