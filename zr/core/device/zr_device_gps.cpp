// Device: GPS state and fix, hold-over record, and messages to the receiver.

#include <array>
#include <cstring>

#include "zr/core/calibration/cal_data_cache.h"
#include "zr/core/transport/device_interface.h"
#include "zr/core/device/zr_device.h"

namespace zr {

namespace {

// The receiver's input window: a register write of up to 255 words (the
// write's count is 8 bits), so 1020 bytes per message.
constexpr uint16_t kGPSMessageRegister = 0x1C0;
constexpr int kMaxGPSMessageWords = 255;
constexpr int kMaxGPSMessageBytes = 4 * kMaxGPSMessageWords;

}  // namespace

ZrStatus Device::GetGPSState(ZrGPSState* state) {
  ZrStatus status = zrNoError;
  if (IsIdleState()) {
    UpdateAuxData(false);
    status = transport_->TransferStatus();
  }
  *state = gpsDisciplined_.load()           ? zrGPSStateDisciplined
           : gpsReader_.IsGPSDataValid()    ? zrGPSStateLocked
                                            : zrGPSStateNotPresent;
  return status;
}

ZrStatus Device::GetGPSInfo(ZrBool refresh, ZrBool* updated, GpsInfo* info, char* nmea,
                            int* nmeaLen) {
  if (refresh == zrTrue && !Busy()) UpdateAuxData(false);
  const ZrStatus fix = gpsReader_.Query(updated, info, nmea, nmeaLen);
  if (fix != zrNoError) return fix;
  return transport_->TransferStatus();
}

ZrStatus Device::GetGPSHoldOverInfo(ZrBool* usingGPSHoldover, uint64_t* lastHoldoverTime) {
  std::lock_guard lock(gpsCalMutex_);
  if (usingGPSHoldover != nullptr) {
    uint16_t dac = 0;
    uint64_t calTime = 0;
    corrections_.GetNewestTuningValue(dac, calTime);
    if (ReadGPSCorrection(info_.serialNumber, gpsCal_)) {
      *usingGPSHoldover = gpsCal_.time > static_cast<int64_t>(calTime) ? zrTrue : zrFalse;
    }
  }
  if (lastHoldoverTime != nullptr) {
    *lastHoldoverTime = gpsCal_.valid ? static_cast<uint64_t>(gpsCal_.time) : 0;
  }
  return zrNoError;
}

ZrStatus Device::WriteToGPS(const uint8_t* message, int length) {
  if (!IsIdleState() || !HasGPSWriteCapability()) return zrInvalidConfigurationErr;
  // A longer message would wrap the 8-bit word count: its tail would reach the
  // unit as command words.
  if (length > kMaxGPSMessageBytes) return zrInvalidParameterErr;
  const int words = (length + 3) / 4;
  std::array<uint32_t, kMaxGPSMessageWords> packed{};
  // Little-endian packing: the first byte goes out in the low byte of word 0.
  std::memcpy(packed.data(), message, static_cast<size_t>(length));
  CommandList list;
  list.AddConfigMemoryWrite(static_cast<uint8_t>(words), kGPSMessageRegister, packed.data());
  return SendAndReport(list);
}

}  // namespace zr
