// Device: what each aux block changes, and the caller-side refreshes.

#include <cstdlib>

#include "zr/core/aux/aux_data.h"
#include "zr/core/calibration/cal_data_cache.h"
#include "zr/core/transport/device_interface.h"
#include "instrument/base/system_time.h"
#include "zr/core/device/zr_device.h"

namespace zr {

namespace {

// A cached aux block younger than this (ms) answers the queries as it is.
constexpr uint64_t kAuxMaxAgeMs = 1001;
// The unit's own GPS discipline moved the DAC this far (codes) from what the
// host sent: worth remembering for the next session.
constexpr int kStoredDacDrift = 8;

}  // namespace

void Device::UpdateAuxData(const AuxData& block, bool iqBlock, bool skipGPS) {
  lastAuxTicks_.store(instrument::GetSystemTicks(), std::memory_order_relaxed);
  const bool inStep = block.magic == aux::kMagic;
  // Release: a reader that sees the issue also sees the transfer status set
  // before it on this thread (a short transfer's missing aux block).
  syncIssue_.store(!inStep, std::memory_order_release);
  if (!inStep || block.statusWord == 0) return;

  // The firmware cannot change while the unit runs, so after the first block
  // (read on the caller's thread while the device initialises) the engine
  // threads find the same numbers and write nothing that callers read.
  const AuxFirmwareVersion firmware = FirmwareVersionOf(block, IsNetworked());
  if (firmware.major != info_.firmwareMajor || firmware.minor != info_.firmwareMinor ||
      firmware.revision != info_.firmwareRevision) {
    SetFirmwareVersion(firmware.major, firmware.minor, firmware.revision);
  }
  statusReader_.Update(block);
  triggerReader_.Update(block);

  if (skipGPS) return;
  gpsReader_.Update(block, iqBlock);
  if (!gpsReader_.IsGPSDataValid()) gpsDisciplined_.store(false, std::memory_order_relaxed);
  FollowGPSTimebase();
}

void Device::FollowGPSTimebase() {
  if (gpsTimebaseUpdate_.load(std::memory_order_relaxed) != zrTrue || !gpsReader_.IsGPSDataValid()) {
    return;
  }
  const uint16_t reported = statusReader_.TimebaseDac();
  const uint16_t sent = dacSent_.load(std::memory_order_relaxed);
  if (hasPLL_) {
    if (gpsReader_.IsGPSDataValidAndDisciplined()) gpsDisciplined_.store(true, std::memory_order_relaxed);
  } else if (reported != sent) {
    // Without a PLL the only sign of discipline is the unit moving the DAC.
    gpsDisciplined_.store(true, std::memory_order_relaxed);
  }
  if (std::abs(static_cast<int>(reported) - static_cast<int>(sent)) < kStoredDacDrift) return;

  const auto calibrated = static_cast<uint16_t>(reported - corrections_.GetFreqTuneOffset());
  dacSent_.store(reported, std::memory_order_relaxed);
  timebaseDac_.store(calibrated, std::memory_order_relaxed);
  std::lock_guard lock(gpsCalMutex_);
  gpsCal_.time = static_cast<int64_t>(instrument::GetEpochSeconds());
  gpsCal_.dac = calibrated;
  StoreGPSCorrection(info_.serialNumber, gpsCal_);
}

void Device::UpdateAuxData(bool iqBlock) {
  // A failed fetch leaves the buffer as it was: handing it on would parse a
  // stale block again (or, before the first fetch, an empty one) and could
  // store its DAC value as the GPS timebase.
  if (!transport_->GetAuxData(auxBuffer_.get())) return;
  UpdateAuxData(*auxBuffer_, iqBlock, false);
}

void Device::RefreshAuxIfStale() {
  if (Busy()) return;
  if (instrument::GetSystemTicks() - lastAuxTicks_.load(std::memory_order_relaxed) >= kAuxMaxAgeMs) {
    UpdateAuxData(false);
  }
}

float Device::GetRFBoardTemperature() {
  RefreshAuxIfStale();
  return statusReader_.RFBoardTemperature();
}

}  // namespace zr
