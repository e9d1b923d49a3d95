#pragma once

// The part of a Device that needs no unit: the settings records of every
// mode and their setters (those yq shares with zr in
// instrument/settings/mode_settings.h). Device (yq/core/device/yq_device.h) derives from
// it; the exports reach the setters through the device.
//
// Setters only edit the records and never talk to the unit. Continuous values
// are clamped, not refused: a setter returns yqSettingClamped (1) when it
// replaced a value by the nearer bound, else yqNoError; it refuses, with
// yqInvalidParameterErr and nothing stored, only values that cannot be
// meant (a start above its stop, a step that does not exist). Enumerated
// values were checked by the exports, and every floating-point argument is
// finite (the exports refuse NaN and infinities).
//
// Threading: the caller's thread only; the plans copy what they need.

#include <cstdint>
#include <vector>

#include "yq/core/model/frequency_range.h"
#include "yq/core/settings/settings.h"
#include "yq/core/yq_api.h"

namespace yq_test {
struct DeviceStateTestAccess;
}

namespace yq {

class DeviceState : public instrument::ModeSettings<DeviceState, ModeRecords,
                                                         instrument::SetterStatuses<YqStatus, yqNoError,
                                                                                    yqSettingClamped,
                                                                                    yqInvalidParameterErr>> {
 public:
  static constexpr int kMaxSweepListSteps = 1000;
  // The bounds of the shared setters (instrument::ModeSettings): a real-time
  // span of 200 kHz..40 MHz and RBW of 2 kHz..1 MHz.
  static constexpr instrument::ModeLimits kModeLimits{
      .maxSweepListSteps = kMaxSweepListSteps, .realTimeSpan = {200000.0, 4e7}, .realTimeRBW = {2000.0, 1e6}};

  DeviceState() = default;

  // Every frequency setting is held within the front end's range.
  static bool ClampFrequency(double& frequency) { return instrument::ClampSetting(frequency, kMinFreq, kMaxFreq); }

  void GetRFConfig(RFSettings& rf) const { rf = rf_; }
  void SetRFConfig(const RFSettings& rf) { rf_ = rf; }

  // --------------------------------------------------------------- sweep

  YqStatus SetSweepStartStop(double start, double stop);
  YqStatus SetSweepCoupling(double rbw, double vbw, double sweepTime);
  // `count` (>= 1) pairs; the list is kept sorted by frequency.
  YqStatus SetSweepGPIOSwitching(const double* freqs, const uint8_t* masks, int count);
  YqStatus SetSweepGPIOSwitchingDisabled();

  // ----------------------------------------------------------- I/Q stream

  double GetIQCenterFreq() const { return iq_.centerFreq; }
  // The stream is filtered by its decimation only: stores false.
  YqStatus SetIQSoftwareFilter(YqBool enabled);
  YqStatus SetIQBandwidth(double bandwidth);
  YqStatus SetIQQueueSize(int size);

  // The LO of the full-band capture, held within 3.84 MHz .. 19.2 GHz;
  // always yqNoError.
  YqStatus SetIQFullBandLO(double frequency);

 protected:
  // Tests read the records as the setters left them.
  friend struct yq_test::DeviceStateTestAccess;

  RFSettings rf_;
  double fullBandLO_ = 3.84e6;      // Hz; set before the full-band capture reads it
  std::vector<GPIOSweepStep> gpioSweep_;  // ascending frequency; empty: switching off
};

}  // namespace yq
