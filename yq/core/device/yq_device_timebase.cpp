// Device: the timebase DAC, GPS discipline and the GPS calibration record.

#include <cstdlib>

#include "yq/core/device/yq_device.h"
#include "yq/core/transport/command_list.h"
#include "instrument/base/system_time.h"

namespace yq {

namespace {

// The unit's own discipline moves its DAC value by small steps all the time;
// only a move of this many counts is worth a new record.
constexpr int kDacRecordThreshold = 8;

}  // namespace

YqStatus Device::SetCoarseTuneVal(uint16_t value) {
  if (Streaming()) return yqInvalidConfigurationErr;
  uint16_t applied = 0;
  {
    std::lock_guard lock(timebaseMutex_);
    coarseTune_ = value;
    appliedDac_ = static_cast<uint16_t>(value + corrections_.GetFreqTuneOffset());
    applied = appliedDac_;
  }
  CommandList command = OnePacket();
  command.AddSetTimebaseDAC(applied);
  return Send(command);
}

YqStatus Device::GetCoarseTuneVal(uint16_t* value) const {
  if (value == nullptr) return yqNoError;
  std::lock_guard lock(timebaseMutex_);
  *value = coarseTune_;
  return yqNoError;
}

YqStatus Device::SendGPSDOCommand() {
  CommandList command = OnePacket();
  command.AddSetGPSTimebaseUpdate(gpsTimebaseUpdate_.load() == yqTrue);
  return Send(command);
}

YqStatus Device::SetGPSTimebaseUpdate(YqBool enabled) {
  if (Streaming()) return yqInvalidConfigurationErr;
  if (enabled == gpsTimebaseUpdate_.load()) return yqNoError;
  gpsTimebaseUpdate_.store(enabled);
  return SendGPSDOCommand();
}

YqStatus Device::GetGPSTimebaseUpdate(YqBool& enabled) const {
  enabled = gpsTimebaseUpdate_.load();
  return yqNoError;
}

YqStatus Device::UpdateDeviceTimebase() {
  if (gpsReader_.IsGPSDataValid() && gpsTimebaseUpdate_.load() == yqTrue) return yqNoError;
  uint16_t coarse = 0;
  GetCoarseTuneVal(&coarse);
  return SetCoarseTuneVal(coarse);
}

void Device::FollowDisciplinedDac(uint32_t dac) {
  // The DAC is 16 bits wide; higher bits are not part of its value.
  const auto disciplined = static_cast<uint16_t>(dac);
  std::lock_guard lock(timebaseMutex_);
  if (std::abs(int{appliedDac_} - int{disciplined}) < kDacRecordThreshold) return;
  appliedDac_ = disciplined;
  coarseTune_ = static_cast<uint16_t>(disciplined - corrections_.GetFreqTuneOffset());
  gpsCal_ = {true, static_cast<int64_t>(instrument::GetEpochSeconds()), coarseTune_};
  // A record that cannot be written costs only the head start of the next
  // open without GPS.
  StoreGPSCorrection(GetSerialNumber(), gpsCal_);
}

YqStatus Device::ManualLoadCorrections(const YQ70CalData* cal) {
  std::lock_guard lock(timebaseMutex_);
  return corrections_.LoadCorrections(cal);
}

YqStatus Device::GetGPSHoldOverInfo(YqBool* usingHoldover, uint32_t* lastUpdate) const {
  std::lock_guard lock(timebaseMutex_);
  if (usingHoldover != nullptr) {
    uint16_t value = 0;
    uint64_t tuningDate = 0;
    corrections_.GetNewestTuningValue(value, tuningDate);
    *usingHoldover = gpsCal_.valid && gpsCal_.time > static_cast<int64_t>(tuningDate) ? yqTrue : yqFalse;
  }
  if (lastUpdate != nullptr) *lastUpdate = gpsCal_.valid ? static_cast<uint32_t>(gpsCal_.time) : 0;
  return yqNoError;
}

}  // namespace yq
