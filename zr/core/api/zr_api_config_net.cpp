// The zrConfigNet exports: maintenance of the networked units through their
// USB maintenance port (maintenance_network.h). Each checks the handle (-3),
// then its pointers (-4), then its ranges (-5), then talks to the port.

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "zr/core/transport/address_texts.h"
#include "zr/core/maintenance/maintenance_flash_layout.h"
#include "zr/core/maintenance/maintenance_network.h"
#include "instrument/flash/flash_image.h"
#include "instrument/flash/flash_image_file.h"
#include "instrument/base/little_endian.h"
#include "zr/core/transport/usb_discovery.h"
#include "zr/core/api/zr_api_frame.h"

// The exports stay at global scope, as C functions; what they call is the
// library's.
using namespace zr;

using Value = NetworkMaintenancePort::Value;

namespace {

// Highest flash page number the page exports accept. It equals kMaxPort only by coincidence: one
// limits flash pages, the other UDP ports.
constexpr uint32_t kMaxPage = 65535;
constexpr int kMaxPort = 65535;
// What the LO data read hands back: the first four of its pages.
constexpr size_t kLODataReadBytes = 4096;

// The last two bytes of a written FX3 image carry its boot program version.
constexpr size_t kFx3VersionOffset = instrument::kFx3ImageBytes - 2;

// Makes a failed comparison after writing come back as zrFlashVerifyErr.
constexpr instrument::FlashWriteOptions kNetworkFlashWriteOptions{zrFlashVerifyErr, false};

// Selects the calibration image size and the number of blocks to clear; a type other than
// zrDeviceTypeZR90C is handled with the ZR80 sizes.
bool IsZR90Port(const NetworkMaintenancePort& port) { return port.DeviceType() == zrDeviceTypeZR90C; }

// Runs body(port) for an open handle, -3 otherwise; exceptions become -13.
template <typename Body>
ZrStatus WithPort(int handle, Body&& body) noexcept {
  return Guarded([&]() -> ZrStatus {
    // The port is looked up anew on each call, so a closed handle is answered with an error. The
    // reference given to `body` must not be used after the body closes the handle.
    NetworkMaintenancePort* port = zr::NetworkMaintenancePortAt(handle);
    if (port == nullptr) return zrInvalidDeviceErr;
    return body(*port);
  });
}

// Read, change, erase, rewrite the network record page: `words` (index,
// value) replace those words of it, the others keep what the unit holds.
ZrStatus RewriteNetworkRecord(NetworkMaintenancePort& port,
                              std::initializer_list<std::pair<size_t, uint32_t>> words) {
  std::vector<uint8_t> block(instrument::FlashPageAccess::kBlockBytes);
  // Reading comes before erasing, so a failed read returns with the stored record untouched.
  ZrStatus status = port.ReadFlashBlock(zr::kNetworkRecordPage, block.data());
  if (status != zrNoError) return status;
  // Word indices become byte offsets by a factor of four: word 3 is stored little-endian in bytes
  // 12 to 15.
  for (const auto& [word, value] : words) instrument::StoreLE32(block.data() + 4 * word, value);
  // Programming NOR flash can only clear bits, so the new words need an erased page. If the write
  // after this fails, the old record is already gone.
  status = port.EraseBlock(zr::kNetworkRecordPage);
  if (status != zrNoError) return status;
  // Only the first page of the block that was read goes back. Anything kept in the other pages of
  // this erase block would be lost, so the record must have the block to itself.
  return port.WriteFlashPage(zr::kNetworkRecordPage, block.data());
}

// Erases `blocks` erase blocks from firstPage on; the first failure ends it.
ZrStatus EraseBlocks(NetworkMaintenancePort& port, uint32_t firstPage, int blocks) {
  for (int k = 0; k < blocks; ++k) {
    // Each step advances by a whole erase block: k = 2 starts 2 * kBlockPages after firstPage.
    // Blocks erased before a failure stay erased.
    const ZrStatus status = port.EraseBlock(firstPage + zr::kBlockPages * static_cast<uint32_t>(k));
    if (status != zrNoError) return status;
  }
  return zrNoError;
}

// Writes and verifies `image` from `startByte` on; the progress is not reported.
ZrStatus WriteImage(NetworkMaintenancePort& port, const std::vector<uint8_t>& image, uint32_t startByte) {
  // The writer needs a place to report progress to, though the value is dropped here.
  double progress = 0.0;
  return static_cast<ZrStatus>(instrument::WriteBytesToFlash(port, image, startByte, progress, kNetworkFlashWriteOptions));
}

}  // namespace

ZrStatus zrConfigNetGetDeviceList(int* serials, int* count) {
  if (serials == nullptr || count == nullptr) return zrNullPtrErr;
  return Guarded([&] {
    const std::vector<int> found = GetAllZR80CUSBDevices();
    // `count` carries the capacity of `serials` in and the number written out. With three units
    // found and a capacity of 2, two serials are copied; a negative capacity gives 0. More than
    // kNetworkMaintenancePorts are never returned.
    const int n = std::clamp(std::min(static_cast<int>(found.size()), *count), 0, zr::kNetworkMaintenancePorts);
    std::copy_n(found.begin(), n, serials);
    *count = n;
    return zrNoError;
  });
}

ZrStatus zrConfigNetOpenDevice(int* handle, int serial) {
  if (handle == nullptr) return zrNullPtrErr;
  return Guarded([&] {
    libusb_device_handle* device = GetZR80CUSBDeviceBySerial(serial);
    if (device == nullptr) return zrDeviceNotFoundErr;
    // The opened USB handle is passed on here, and this function does not close it itself. The
    // handle number for the other exports is written by the callee.
    return zr::OpenNetworkMaintenance(device, *handle);
  });
}

ZrStatus zrConfigNetBootstrapDevice(int* handle, const char* path) {
  if (handle == nullptr || path == nullptr) return zrNullPtrErr;
  // No boot loader is ever found this way: a unit is reachable only through
  // its own maintenance port.
  return Guarded([] { return zrDeviceNotFoundErr; });
}

ZrStatus zrConfigNetCloseDevice(int handle) {
  return WithPort(handle, [&](NetworkMaintenancePort&) {
    // Closing goes by handle number, and the port reference is dead afterwards, which is why the
    // body does not name it.
    zr::CloseNetworkMaintenance(handle);
    return zrNoError;
  });
}

ZrStatus zrConfigNetGetDeviceType(int handle, ZrDeviceType* type) {
  return WithPort(handle, [&](NetworkMaintenancePort& port) {
    if (type == nullptr) return zrNullPtrErr;
    *type = port.DeviceType();
    return zrNoError;
  });
}

ZrStatus zrConfigNetPreset(int handle) {
  return WithPort(handle, [&](NetworkMaintenancePort& port) {
    // The status is kept before the close because `port` cannot be used after it. The handle is
    // closed even when the command failed, so the caller must open the unit again in either case.
    const ZrStatus status = port.Send(NetworkMaintenancePort::Command::kPreset, 0);
    zr::CloseNetworkMaintenance(handle);
    return status;
  });
}

ZrStatus zrConfigNetGetFPGAStatus(int handle, int* status) {
  return WithPort(handle, [&](NetworkMaintenancePort&) {
    // The FPGA status is looked up by handle and not queried through the port object.
    if (status == nullptr) return zrNullPtrErr;
    *status = zr::NetworkMaintenanceFPGAStatusAt(handle);
    return zrNoError;
  });
}

ZrStatus zrConfigNetGetFirmwareVersion(int handle, int* version) {
  return WithPort(handle, [&](NetworkMaintenancePort& port) {
    if (version == nullptr) return zrNullPtrErr;
    uint32_t word = 0;
    const ZrStatus status = port.QueryWord(NetworkMaintenancePort::Command::kFirmwareVersion, 0, word);
    // On failure the caller's variable keeps its former value.
    if (status == zrNoError) *version = static_cast<int>(word);
    return status;
  });
}

ZrStatus zrConfigNetEraseFlashPage(int handle, uint32_t page) {
  return WithPort(handle, [&](NetworkMaintenancePort& port) {
    if (page > kMaxPage) return zrInvalidParameterErr;
    // The erase covers the whole block and not just the named page, so its neighbouring pages are
    // lost too. Callers must save what they still need from them.
    return port.EraseBlock(page);
  });
}

ZrStatus zrConfigNetWriteFlashPage(int handle, uint32_t page, const uint8_t* data) {
  return WithPort(handle, [&](NetworkMaintenancePort& port) {
    if (data == nullptr) return zrNullPtrErr;
    if (page > kMaxPage) return zrInvalidParameterErr;
    // Nothing is erased here: the page must have been erased before, since programming cannot set
    // a cleared bit again. `data` must hold kPageBytes bytes.
    return port.WriteFlashPage(page, data);
  });
}

ZrStatus zrConfigNetReadFlashPage(int handle, uint32_t page, uint8_t* dst) {
  return WithPort(handle, [&](NetworkMaintenancePort& port) {
    if (dst == nullptr) return zrNullPtrErr;
    if (page > kMaxPage) return zrInvalidParameterErr;
    // A whole block is read, not one page: `dst` must have room for FlashPageAccess::kBlockBytes
    // bytes.
    return port.ReadFlashBlock(page, dst);
  });
}

ZrStatus zrConfigNetSetMAC(int handle, const char* mac) {
  return WithPort(handle, [&](NetworkMaintenancePort& port) {
    if (mac == nullptr) return zrNullPtrErr;
    uint64_t value = 0;
    // The text is parsed before the flash is touched, so a malformed address leaves the stored
    // record as it was.
    if (!MACAddrToInt(mac, value)) return zrInvalidParameterErr;
    // The address is split into two 32-bit words, as the unit takes it in two values: 0x100000002
    // gives high 1 and low 2.
    const auto high = static_cast<uint32_t>(value >> 32);
    const auto low = static_cast<uint32_t>(value);
    std::array<uint8_t, zr::kPageBytes> record = zr::FlagPage(1);
    // The two halves fill bytes 4 to 11, and the first word stays as FlagPage made it.
    instrument::StoreLE32(record.data() + 4, high);
    instrument::StoreLE32(record.data() + 8, low);
    // Flash comes first and the live values second, so a failed erase or write leaves the address
    // in use unchanged. If a SetValue call fails instead, the flash already holds the new address.
    ZrStatus status = port.EraseBlock(zr::kMACRecordPage);
    if (status != zrNoError) return status;
    status = port.WriteFlashPage(zr::kMACRecordPage, record.data());
    if (status != zrNoError) return status;
    status = port.SetValue(Value::kMACHigh, high);
    if (status != zrNoError) return status;
    return port.SetValue(Value::kMACLow, low);
  });
}

ZrStatus zrConfigNetGetMAC(int handle, char* mac) {
  return WithPort(handle, [&](NetworkMaintenancePort& port) {
    if (mac == nullptr) return zrNullPtrErr;
    uint32_t high = 0;
    uint32_t low = 0;
    ZrStatus status = port.GetValue(Value::kMACHigh, high);
    if (status != zrNoError) return status;
    status = port.GetValue(Value::kMACLow, low);
    if (status != zrNoError) return status;
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined. `mac` comes without a length, so the caller must provide room for the complete
    // text.
    return IntToMACAddr(uint64_t{high} << 32 | low, mac) ? zrNoError : zrInvalidParameterErr;
  });
}

ZrStatus zrConfigNetSetIP(int handle, const char* ip, bool nonVolatile) {
  return WithPort(handle, [&](NetworkMaintenancePort& port) {
    if (ip == nullptr) return zrNullPtrErr;
    uint32_t address = 0;
    if (!IPAddrToInt(ip, address)) return zrInvalidParameterErr;
    // The live address is set first, the reverse of zrConfigNetSetMAC. If the flash rewrite below
    // fails, the unit already has the new address while the error is returned.
    const ZrStatus status = port.SetValue(Value::kIPAddress, address);
    if (status != zrNoError || !nonVolatile) return status;
    // Word 3 holds the address; the ports in words 1 and 2 are carried over from the existing
    // record.
    return RewriteNetworkRecord(port, {{3, address}});
  });
}

ZrStatus zrConfigNetGetIP(int handle, char* ip) {
  return WithPort(handle, [&](NetworkMaintenancePort& port) {
    if (ip == nullptr) return zrNullPtrErr;
    uint32_t address = 0;
    const ZrStatus status = port.GetValue(Value::kIPAddress, address);
    if (status == zrNoError) IntToIPAddr(address, ip);
    return status;
  });
}

ZrStatus zrConfigNetSetPort(int handle, int port, bool nonVolatile) {
  return WithPort(handle, [&](NetworkMaintenancePort& unit) {
    // Stored in the unit's flash, a port that is no UDP port would leave it
    // unreachable.
    if (port < 0 || port > kMaxPort) return zrInvalidParameterErr;
    const auto value = static_cast<uint32_t>(port);
    // Both port values receive the same number. If the second call fails, they differ, and
    // zrConfigNetGetPort, which reads kSecondPort, already reports the new one.
    ZrStatus status = unit.SetValue(Value::kSecondPort, value);
    if (status != zrNoError) return status;
    status = unit.SetValue(Value::kFirstPort, value);
    if (status != zrNoError || !nonVolatile) return status;
    // The record keeps the port twice, in words 1 and 2, and both change together; the address in
    // word 3 is preserved.
    return RewriteNetworkRecord(unit, {{1, value}, {2, value}});
  });
}

ZrStatus zrConfigNetGetPort(int handle, int* port) {
  return WithPort(handle, [&](NetworkMaintenancePort& unit) {
    if (port == nullptr) return zrNullPtrErr;
    uint32_t value = 0;
    // One of the two ports is enough, since zrConfigNetSetPort gives both the same value.
    const ZrStatus status = unit.GetValue(Value::kSecondPort, value);
    if (status == zrNoError) *port = static_cast<int>(value);
    return status;
  });
}

ZrStatus zrConfigNetGetSerialFromFlash(int handle, int* serial) {
  return WithPort(handle, [&](NetworkMaintenancePort& port) {
    if (serial == nullptr) return zrNullPtrErr;
    std::vector<uint8_t> block(instrument::FlashPageAccess::kBlockBytes);
    const ZrStatus status = port.ReadFlashBlock(zr::kCalibrationFirstPage, block.data());
    // The serial is the first little-endian word of the calibration area: bytes 39 30 00 00 in hex
    // give 12345. An erased block reads as all ones and so gives -1 with a good status.
    if (status == zrNoError) *serial = static_cast<int>(instrument::LoadLE32(block.data()));
    return status;
  });
}

ZrStatus zrConfigNetWriteHMCEnableBit(int handle) {
  return WithPort(handle, [&](NetworkMaintenancePort& port) {
    if (port.DeviceType() != zrDeviceTypeZR80C) return zrInvalidDeviceErr;
    // The temporary page lives until the end of this statement, so the pointer stays valid during
    // the write. The page is not erased first.
    return port.WriteFlashPage(zr::kHMCEnablePage, zr::FlagPage(1).data());
  });
}

ZrStatus zrConfigNetWriteLOData(int handle, const uint8_t* data) {
  return WithPort(handle, [&](NetworkMaintenancePort& port) {
    if (data == nullptr) return zrNullPtrErr;
    // `data` must hold kLODataPages * kPageBytes bytes. The pages are written without an erase, so
    // they must be blank beforehand, and pages written before a failure remain in the flash.
    for (uint32_t k = 0; k < zr::kLODataPages; ++k) {
      const ZrStatus status = port.WriteFlashPage(zr::kLODataFirstPage + k, data + zr::kPageBytes * k);
      if (status != zrNoError) return status;
    }
    return zrNoError;
  });
}

ZrStatus zrConfigNetReadLOData(int handle, uint8_t* data) {
  return WithPort(handle, [&](NetworkMaintenancePort& port) {
    if (data == nullptr) return zrNullPtrErr;
    // The port reads whole blocks, so the data passes through a block-sized buffer; the caller's
    // own buffer needs only kLODataReadBytes.
    std::vector<uint8_t> block(instrument::FlashPageAccess::kBlockBytes);
    const ZrStatus status = port.ReadFlashBlock(zr::kLODataFirstPage, block.data());
    if (status == zrNoError) std::memcpy(data, block.data(), kLODataReadBytes);
    return status;
  });
}

ZrStatus zrConfigNetReadPretestData(int handle, uint8_t* data) {
  return WithPort(handle, [&](NetworkMaintenancePort& port) {
    if (data == nullptr) return zrNullPtrErr;
    std::vector<uint8_t> block(instrument::FlashPageAccess::kBlockBytes);
    const ZrStatus status = port.ReadFlashBlock(zr::kCalibrationFirstPage, block.data());
    // Only the pretest part of the block is handed out, so `data` needs kPretestBytes and is
    // untouched when the read fails.
    if (status == zrNoError) std::memcpy(data, block.data(), zr::kPretestBytes);
    return status;
  });
}

ZrStatus zrConfigNetClearPretestData(int handle) {
  // This is also the block whose first word zrConfigNetGetSerialFromFlash reads, so the serial
  // stored there is erased with the pretest data.
  return WithPort(handle, [&](NetworkMaintenancePort& port) { return port.EraseBlock(zr::kCalibrationFirstPage); });
}

ZrStatus zrConfigNetWriteFx3(int handle, const char* path, int serial) {
  return WithPort(handle, [&](NetworkMaintenancePort& port) {
    if (path == nullptr) return zrNullPtrErr;
    std::vector<uint8_t> image = instrument::GetFileContents(path, instrument::kFx3ImageBytes);
    // Only the exact size passes, so a short file is refused before anything reaches the flash.
    if (image.size() != instrument::kFx3ImageBytes) return zrInvalidParameterErr;
    // An image that fails its checksum or has no serial marker would leave
    // the unit without a bootable program.
    if (!instrument::UpdateImgSerial(image, serial)) return zrInvalidParameterErr;
    uint16_t version = 0;
    if (!instrument::GetBootVersionFromFile(image, version)) return zrInvalidParameterErr;
    // The version is stored high byte first, unlike the little-endian words elsewhere here: 0x0102
    // becomes 01, then 02. The stamp follows both checks, so they see the file's own bytes in
    // these two places.
    image[kFx3VersionOffset] = static_cast<uint8_t>(version >> 8);
    image[kFx3VersionOffset + 1] = static_cast<uint8_t>(version);
    // WriteImage counts in bytes, so the page number is converted.
    return WriteImage(port, image, zr::kFx3FirstPage * zr::kPageBytes);
  });
}

ZrStatus zrConfigNetClearFx3(int handle) {
  return WithPort(handle, [&](NetworkMaintenancePort& port) {
    // The program area is cleared as two erase blocks. If the first erase fails, the second block
    // is left alone.
    const ZrStatus status = port.EraseBlock(zr::kFx3FirstPage);
    if (status != zrNoError) return status;
    return port.EraseBlock(zr::kFx3SecondBlockPage);
  });
}

ZrStatus zrConfigNetWriteFGPA(int handle, const char* path) {
  return WithPort(handle, [&](NetworkMaintenancePort& port) {
    if (path == nullptr) return zrNullPtrErr;
    std::vector<uint8_t> image = instrument::GetFileContents(path, instrument::kFpgaImageBytes);
    if (image.size() != instrument::kFpgaImageBytes) return zrInvalidParameterErr;
    // The reversal changes only the copy in memory and must come before writing, as the flash is
    // verified against this same buffer.
    instrument::ReverseBytes(image);
    return WriteImage(port, image, zr::kFPGAStartByte);
  });
}

ZrStatus zrConfigNetClearFPGA(int handle) {
  return WithPort(handle, [&](NetworkMaintenancePort& port) {
    return EraseBlocks(port, zr::kFPGAFirstPage, zr::kFPGABlocks);
  });
}

ZrStatus zrConfigNetWriteCorrections(int handle, const uint8_t* image) {
  return WithPort(handle, [&](NetworkMaintenancePort& port) {
    if (image == nullptr) return zrNullPtrErr;
    // The unit's type, not the caller, sets the length: `image` must hold the full calibration
    // image of that family, or the copy below reads past its end.
    const size_t bytes = zr::CalibrationImageBytes(IsZR90Port(port));
    const std::vector<uint8_t> copy(image, image + bytes);
    return WriteImage(port, copy, zr::kCalibrationStartByte);
  });
}

ZrStatus zrConfigNetReadCorrections(int handle, uint8_t* image) {
  return WithPort(handle, [&](NetworkMaintenancePort& port) {
    if (image == nullptr) return zrNullPtrErr;
    // Only whole blocks are read, so the image size must stay a multiple of kBlockBytes; a
    // remainder would be dropped by the division.
    const size_t blocks = zr::CalibrationImageBytes(IsZR90Port(port)) / instrument::FlashPageAccess::kBlockBytes;
    for (size_t k = 0; k < blocks; ++k) {
      // Page number and destination advance in step, by kPagesPerBlock pages and kBlockBytes
      // bytes. Blocks already read stay in `image` when a later one fails, so its contents count
      // only with zrNoError.
      const auto page = static_cast<uint32_t>(zr::kCalibrationFirstPage + instrument::FlashPageAccess::kPagesPerBlock * k);
      const ZrStatus status = port.ReadFlashBlock(page, image + instrument::FlashPageAccess::kBlockBytes * k);
      if (status != zrNoError) return status;
    }
    return zrNoError;
  });
}

ZrStatus zrConfigNetClearCorrections(int handle) {
  return WithPort(handle, [&](NetworkMaintenancePort& port) {
    // Clearing has its own first page and block count, separate from the constants used to write
    // and read the image; a change to the flash layout must keep them in agreement.
    return EraseBlocks(port, zr::kCalibrationClearFirstPage, zr::CalibrationClearBlocks(IsZR90Port(port)));
  });
}
