// Device: IF output, fan, diagnostics, calibration date and preselector.

#include <algorithm>

#include "zr/core/transport/device_interface.h"
#include "zr/core/device/zr_device.h"

namespace zr {

namespace {

// The ZR90's IF output covers input frequencies of 24 to 43.5 GHz (Hz), with
// the LO 1.5 GHz below the input.
constexpr double kMinIFOutputHz = 24e9;
constexpr double kMaxIFOutputHz = 43.5e9;
constexpr double kIFOutputOffsetHz = 1.5e9;
constexpr int kIFOutputLastStep = 500;
// Fan switch-on temperature limits (degC).
constexpr int kMinFanCelsius = 10;
constexpr int kMaxFanCelsius = 90;

}  // namespace

ZrStatus Device::HasIFOutput(bool& present) const {
  present = false;
  if (IsZR80()) return zrInvalidDeviceErr;
  present = hasIFOutput_;
  return zrNoError;
}

ZrStatus Device::SetIFOutput(double frequency, bool ignoreCorrections) {
  if (IsZR80()) return zrInvalidDeviceErr;
  if (!IsIdleState()) return zrInvalidConfigurationErr;
  if (frequency < kMinIFOutputHz || frequency > kMaxIFOutputHz) return zrInvalidParameterErr;
  if (!ignoreCorrections && !hasIFOutput_) return zrInvalidDeviceErr;
  LORFSetup setup;
  setup.rfHz = frequency;
  setup.loHz = frequency - kIFOutputOffsetHz;
  setup.atten = corrections_.GetBestRFAtten(rfConfig_);
  setup.filter = -1;
  setup.lastStep = kIFOutputLastStep;
  uint32_t words[ZR90Config::kMaxConfigureWords] = {};
  const int n = frontEnd_.ZR90().ConfiguremmIFOut(words, setup);
  CommandList list;
  list.AddRawWords(words, n);
  return SendAndReport(list);
}

ZrStatus Device::SetFanThreshold(int celsius) {
  if (!IsIdleState()) return zrInvalidConfigurationErr;
  // Limited without a warning: the fan must come on somewhere in its range.
  const int limited = std::clamp(celsius, kMinFanCelsius, kMaxFanCelsius);
  CommandList list;
  list.AddSetFanThreshold(limited, false);
  fanThreshold_ = limited;
  return SendAndReport(list);
}

ZrStatus Device::GetFanThreshold(int* celsius) const {
  *celsius = fanThreshold_;
  return zrNoError;
}

ZrStatus Device::GetDeviceDiagnostics(ZrDeviceDiagnostics* diagnostics) {
  RefreshAuxIfStale();
  *diagnostics = statusReader_.Diagnostics();
  return transport_->TransferStatus();
}

ZrStatus Device::GetSFPDiagnostics(SFPDiagnostics* diagnostics) {
  if (IsZR80A() || IsZR80B()) {
    *diagnostics = SFPDiagnostics{};  // no SFP port
    return zrInvalidConfigurationErr;
  }
  RefreshAuxIfStale();
  *diagnostics = statusReader_.SFPDiagnostics();
  return transport_->TransferStatus();
}

ZrStatus Device::GetCalInfo(uint64_t* date) const {
  if (date != nullptr) *date = corrections_.CalDate();
  return zrNoError;
}

ZrStatus Device::SetPreselector(ZrBool enabled) {
  preselector_ = enabled == zrTrue;
  return zrNoError;
}

ZrStatus Device::GetPreselector(ZrBool* enabled) const {
  *enabled = preselector_ ? zrTrue : zrFalse;
  return zrNoError;
}

}  // namespace zr
