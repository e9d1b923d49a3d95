// The device base: flash pages, the calibration image read and the WZ50D's
// core-band-bias table.

#include <algorithm>
#include <cstring>

#include "wz/core/calibration/cal_image.h"
#include "wz/core/device/wz_device.h"
#include "instrument/base/little_endian.h"
#include "instrument/base/system_time.h"

namespace wz {
namespace {

// The unit needs this long to fetch a 64 KiB page from its flash before
// the read is answered, to program a 256-byte page, and to erase the part.
constexpr int kFlashReadSettleMs = 100;
constexpr int kFlashWriteMs = 25;
constexpr int kFlashEraseMs = 1000;

constexpr uint32_t kFullFlashPages = 20;
constexpr size_t kFlashProgramPageBytes = 256;
// 256-byte flash pages of the core-band-bias table (image offset 768).
constexpr uint32_t kCoreBandBiasPage = 2051;

}  // namespace

wzStatus Device::ReadFlashPageStatus(uint32_t page, uint8_t* dst) {
  if (page > kLastReadPage) return wzInvalidParameterErr;
  DeviceCommand read;
  read.SetOpcode(kOpReadFlashPage);
  read.SetU16(kFlashPageOffset, static_cast<uint16_t>(page));
  if (AddCommand(read) != wzNoError) return wzDeviceConnectionErr;
  instrument::SystemSleep(kFlashReadSettleMs);
  if (!transport_->WaitUntilIdle()) return wzDeviceConnectionErr;
  const int status = transport_->TransferStatus();
  if (status != 0) return static_cast<wzStatus>(status);
  std::memcpy(dst, transport_->FlashBuf(), DeviceInterface::kFlashPageBytes);
  return wzNoError;
}

bool Device::ReadFlashPage(uint32_t page, uint8_t* dst) { return ReadFlashPageStatus(page, dst) == wzNoError; }

bool Device::ReadFullFlash(std::vector<uint8_t>& dst) {
  dst.resize(kFullFlashPages * DeviceInterface::kFlashPageBytes);
  for (uint32_t page = 0; page < kFullFlashPages; ++page) {
    if (!ReadFlashPage(page, dst.data() + page * DeviceInterface::kFlashPageBytes)) return false;
  }
  return true;
}

bool Device::ReadCalData(std::vector<uint8_t>& dst) {
  dst.resize(kPages50CD * kFlashPageBytes);
  return ReadCalibrationPages(dst) == wzNoError;
}

wzStatus Device::ReadCalibrationPages(std::vector<uint8_t>& image) {
  const uint32_t pages = static_cast<uint32_t>(image.size() / kFlashPageBytes);
  for (uint32_t i = 0; i < pages; ++i) {
    // A page whose transfer failed holds the previous page's bytes, or
    // nothing: it is never parsed as calibration.
    const wzStatus status = ReadFlashPageStatus(kFirstFlashPage + i, image.data() + i * kFlashPageBytes);
    if (status != wzNoError) return status;
  }
  return wzNoError;
}

wzStatus Device::ReadCalibrationImage(std::vector<uint8_t>& image) {
  const wzStatus read = ReadCalibrationPages(image);
  if (read != wzNoError) return read;
  if (HeaderIsBlank(image.data())) {
    valid_ = false;
  } else {
    serial_ = HeaderSerial(image.data());
    firmware_ = static_cast<int32_t>(HeaderFirmware(image.data()));
  }
  return wzNoError;
}

bool Device::WriteFlashPage(uint32_t page, const uint8_t* src) {
  DeviceCommand write;
  write.SetOpcode(kOpWriteFlashPage);
  write.SetU16(kWriteGuardOffset, kFlashWriteGuard);
  write.SetU16(kFlashPageOffset, static_cast<uint16_t>(page));
  for (size_t i = 0; i < kFlashProgramPageBytes; ++i) write.SetU8(kFlashDataOffset + static_cast<int>(i), src[i]);
  if (AddCommand(write) != wzNoError) return false;
  instrument::SystemSleep(kFlashWriteMs);
  // The status belongs to this write only once the thread has answered it.
  return transport_->WaitUntilIdle() && transport_->TransferStatus() == 0;
}

bool Device::ClearFlash() {
  DeviceCommand erase;
  erase.SetOpcode(kOpEraseFlash);
  erase.SetU32(kEraseGuardOffset, kFlashEraseGuard);
  if (AddCommand(erase) != wzNoError) return false;
  instrument::SystemSleep(kFlashEraseMs);
  return true;
}

wzStatus Device::GetCoreBandBias(uint16_t* table) {
  if (!IsWZ50D()) return wzNotSupportedErr;
  if (!IsIdle()) return wzDeviceNotConfiguredErr;
  return static_cast<wzStatus>(transport_->GetCoreBandBias(table));
}

wzStatus Device::WriteCoreBandBias(const uint16_t* table) {
  if (!IsWZ50D()) return wzNotSupportedErr;
  if (!IsIdle()) return wzDeviceNotConfiguredErr;
  uint8_t image[2 * kFlashProgramPageBytes];
  std::fill(std::begin(image), std::end(image), 0xFF);
  for (int i = 0; i < kCoreBandBiasWords; ++i) instrument::StoreLE16(image + 2 * i, table[i]);
  const bool first = WriteFlashPage(kCoreBandBiasPage, image);
  const bool second = WriteFlashPage(kCoreBandBiasPage + 1, image + kFlashProgramPageBytes);
  return first && second ? wzNoError : wzDeviceConnectionErr;
}

wzStatus Device::HasGeneratedCBB(bool& fresh) const {
  if (!IsWZ50D()) return wzNotSupportedErr;
  fresh = transport_->HasGeneratedCBB();
  return wzNoError;
}

}  // namespace wz
