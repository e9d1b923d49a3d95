#pragma once

// The part of a YqDevice that needs no unit: the settings records of every
// mode and their setters. YqDevice (yq/core/device/yq_device.h) derives from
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

#include "yq/core/settings/yq_settings.h"
#include "yq/core/yq_api.h"

namespace yq_test {
struct YqDeviceSettingsTestAccess;
}

namespace yq {

class YqDeviceSettings {
 public:
  static constexpr int kMaxSweepListSteps = 1000;

  YqDeviceSettings() = default;

  void GetRFConfig(YqRFSettings& rf) const { rf = rf_; }
  void SetRFConfig(const YqRFSettings& rf) { rf_ = rf; }

  // --------------------------------------------------------------- sweep

  YqStatus SetSweepStartStop(double start, double stop);
  YqStatus SetSweepCoupling(double rbw, double vbw, double sweepTime);
  YqStatus SetSweepDetector(YqDetector detector, YqVideoUnits units);
  YqStatus SetSweepScale(YqScale scale);
  YqStatus SetSweepWindow(YqWindowType window);
  // `count` (>= 1) pairs; the list is kept sorted by frequency.
  YqStatus SetSweepGPIOSwitching(const double* freqs, const uint8_t* masks, int count);
  YqStatus SetSweepGPIOSwitchingDisabled();

  // ----------------------------------------------------------- real time

  YqStatus SetRealTimeCenterSpan(double center, double span);
  YqStatus SetRealTimeRBW(double rbw);
  YqStatus SetRealTimeDetector(YqDetector detector);
  YqStatus SetRealTimeScale(YqScale scale, double refLevel, double range);
  YqStatus SetRealTimeWindow(YqWindowType window);

  // ----------------------------------------------------------- I/Q stream

  YqStatus SetIQDataType(YqDataType type);
  // Held within the frequency range like every other frequency setting.
  YqStatus SetIQCenterFreq(double center);
  double GetIQCenterFreq() const { return iq_.centerFreq; }
  YqStatus SetIQSampleRate(int decimation);
  // The stream is filtered by its decimation only: stores false.
  YqStatus SetIQSoftwareFilter(YqBool enabled);
  YqStatus SetIQBandwidth(double bandwidth);
  YqStatus SetIQExtTriggerEdge(YqTriggerEdge edge);
  YqStatus SetIQQueueSize(int size);

  // ------------------------------------------------------ I/Q sweep list

  YqStatus SetIQSweepListDataType(YqDataType type);
  YqStatus SetIQSweepListCorrected(YqBool corrected);
  YqStatus SetIQSweepListSteps(int steps);
  YqStatus GetIQSweepListSteps(int& steps) const;
  YqStatus SetIQSweepListFreq(int step, double freq);
  // The step's attenuation becomes automatic (it follows the level).
  YqStatus SetIQSweepListRef(int step, double refLevel);
  YqStatus SetIQSweepListAtten(int step, int atten);
  YqStatus SetIQSweepListSampleCount(int step, uint32_t samples);

  // --------------------------------------------------------------- audio

  YqStatus SetAudioCenterFreq(double center);
  YqStatus SetAudioType(YqAudioType type);
  YqStatus SetAudioFilters(double ifBandwidth, double lowPass, double highPass);
  YqStatus SetAudioFMDeemphasis(double microseconds);

  // The LO of the full-band capture, held within 3.84 MHz .. 19.2 GHz;
  // always yqNoError.
  YqStatus SetIQFullBandLO(double frequency);

 protected:
  // Tests read the records as the setters left them.
  friend struct yq_test::YqDeviceSettingsTestAccess;

  YqRFSettings rf_;
  YqSweepSettings sweep_;
  YqRealTimeSettings realTime_;
  YqIQSettings iq_;
  YqIQSweepListSettings sweepList_;
  YqAudioSettings audio_;
  double fullBandLO_ = 3.84e6;      // Hz; set before the full-band capture reads it
  std::vector<GPIOSweepStep> gpioSweep_;  // ascending frequency; empty: switching off
};

}  // namespace yq
