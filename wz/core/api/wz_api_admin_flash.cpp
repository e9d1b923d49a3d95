// Raw flash access and the probes of what the flash holds. Unlike reads at
// open, these let a service tool look at any page; a transfer that fails is
// reported (-14), never taken for a page that reads erased or programmed.

#include <algorithm>
#include <vector>

#include "wz/core/api/wz_api_admin.h"
#include "wz/core/calibration/cal_image.h"
#include "wz/core/transport/device_interface.h"
#include "instrument/flash/flash_blank.h"

using wz::WithQuietDevice;

namespace {

constexpr uint32_t kFx3ReadPage = 0;
constexpr uint32_t kCorrectionsReadPage = 9;
// Header bytes 10 and 11 hold the firmware version, which says nothing about
// whether the unit's own header (its serial number above all) was written.
constexpr size_t kFirmwareByte = 10;

bool HeaderProgrammed(std::span<const uint8_t> header) {
  return !instrument::IsFlashBlank(header.first(kFirmwareByte)) ||
         !instrument::IsFlashBlank(header.subspan(kFirmwareByte + 2, wz::kHeaderBytes - kFirmwareByte - 2));
}

// has = whether `programmed` holds for flash page `page`; false when the read
// failed.
template <typename Test>
wzStatus ProbePage(int32_t device, uint32_t page, bool& has, Test&& programmed) {
  return WithQuietDevice(device, true, [&](wz::Device& d) {
    has = false;
    std::vector<uint8_t> bytes;
    const wzStatus read = wz::ReadProbePage(d, page, bytes);
    if (read == wzNoError) has = programmed(std::span<const uint8_t>(bytes));
    return read;
  });
}

}  // namespace

namespace wz {

wzStatus ReadProbePage(wz::Device& d, uint32_t page, std::vector<uint8_t>& dst) {
  dst.assign(wz::DeviceInterface::kFlashPageBytes, 0);
  return d.ReadFlashPage(page, dst.data()) ? wzNoError : wzDeviceConnectionErr;
}

wzStatus FlashHasCoreBandBias(wz::Device& d, bool& has) {
  has = false;
  std::vector<uint8_t> bytes;
  const wzStatus read = ReadProbePage(d, wz::kFirstFlashPage, bytes);
  if (read == wzNoError) has = wzCalDoesCBBExist(bytes.data());
  return read;
}

}  // namespace wz

wzStatus wzAdminWriteFlash(int32_t device, int32_t page, const uint8_t* data) {
  return WithQuietDevice(device, data != nullptr, [&](wz::Device& d) {
    if (page < 0) return wzInvalidParameterErr;
    return d.WriteFlashPage(static_cast<uint32_t>(page), data) ? wzNoError : wzDeviceConnectionErr;
  });
}

wzStatus wzAdminReadFlash(int32_t device, int32_t page, uint8_t* dst) {
  return WithQuietDevice(device, dst != nullptr, [&](wz::Device& d) {
    if (page < 0 || static_cast<uint32_t>(page) > wz::Device::kLastReadPage) return wzInvalidParameterErr;
    return d.ReadFlashPage(static_cast<uint32_t>(page), dst) ? wzNoError : wzDeviceConnectionErr;
  });
}

wzStatus wzAdminClearFlash(int32_t device) {
  return WithQuietDevice(device, true,
                         [](wz::Device& d) { return d.ClearFlash() ? wzNoError : wzDeviceConnectionErr; });
}

wzStatus wzAdminFlashHasFX3(int32_t device, bool& has) {
  return ProbePage(device, kFx3ReadPage, has, [](std::span<const uint8_t> page) { return !instrument::IsFlashBlank(page); });
}

wzStatus wzAdminFlashHasHeader(int32_t device, bool& has) {
  return ProbePage(device, wz::kFirstFlashPage, has, HeaderProgrammed);
}

wzStatus wzAdminFlashHasCorrections(int32_t device, bool& has) {
  return ProbePage(device, kCorrectionsReadPage, has,
                   [](std::span<const uint8_t> page) { return !instrument::IsFlashBlank(page); });
}

wzStatus wzAdminFlashHasCBB(int32_t device, bool& has) {
  return WithQuietDevice(device, true, [&](wz::Device& d) {
    has = false;
    if (!d.IsWZ50D()) return wzNotSupportedErr;
    return wz::FlashHasCoreBandBias(d, has);
  });
}

