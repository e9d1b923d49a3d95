#pragma once

// The part of a ZrDevice that needs no transport: the unit's identity with the
// model predicates and firmware gates derived from it, and the settings
// records of every mode with their setters. ZrDevice (zr_device.h) derives
// from it; the exports reach the setters through the device.
//
// Setters only edit the records and never talk to the unit. Continuous values
// are clamped, never refused: a setter returns zrSettingClamped (1) when it
// changed a value, else zrNoError. Enumerated values were checked by the
// exports, and every floating-point argument is finite (the exports refuse
// NaN and infinities).

#include <cstdint>

#include "zr/core/settings/device_records.h"
#include "zr/core/settings/settings.h"
#include "zr/core/zr_api.h"

namespace zr {

class ZrDeviceState {
 public:
  static constexpr double kMinFrequency = 9000.0;  // Hz, every model

  explicit ZrDeviceState(const ZrDeviceInfo& info);

  // ------------------------------------------------- identity and gates

  ZrStatus GetDeviceInfo(ZrDeviceInfo* info) const;
  const ZrDeviceInfo& Info() const { return info_; }
  // From the status word of each aux block.
  void SetFirmwareVersion(int major, int minor, int revision);

  bool IsZR80() const;
  bool IsZR90() const;
  bool IsZR80A() const { return info_.deviceType == zrDeviceTypeZR80A; }
  bool IsZR80B() const { return info_.deviceType == zrDeviceTypeZR80B; }
  bool IsZR80C() const { return info_.deviceType == zrDeviceTypeZR80C; }
  bool IsZR90B() const { return info_.deviceType == zrDeviceTypeZR90B; }
  bool IsZR90C() const { return info_.deviceType == zrDeviceTypeZR90C; }
  // The C models stream over the network.
  bool IsNetworked() const { return IsZR80C() || IsZR90C(); }
  // Upper end of the frequency range: 44.2 GHz ZR90, 20.6 GHz ZR80 (Hz).
  double MaxFrequency() const;

  bool HasSegmentedIQCapability() const;
  bool HasGPSWriteCapability() const;
  bool HasFullBandVideoTriggerCapability() const;
  bool HasLTESampleRates() const;

  // --------------------------------------------------------------- sweep

  ZrStatus SetSweepSpeed(ZrSweepSpeed speed);
  ZrStatus SetSweepScale(ZrScale scale);
  ZrStatus SetSweepWindow(ZrWindowType window);
  ZrStatus SetSweepSpurReject(ZrBool enabled);
  ZrStatus SetSweepDetector(ZrDetector detector, ZrVideoUnits units);
  // Both ends are kept within the device range; a negative span is stored as
  // span 0 at the centre (status 1): the sweep plan would turn it into a huge
  // unsigned trace length and overrun the caller's trace arrays.
  ZrStatus SetSweepCenterSpan(double center, double span);
  // RBW kept within 12.5 Hz..12.5 MHz, then VBW within RBW/10000..RBW, sweep
  // time within 1e-6..100 s; status 1 when any was changed.
  ZrStatus SetSweepCoupling(double rbw, double vbw, double sweepTime);

  // ----------------------------------------------------------- real-time

  ZrStatus SetRealTimeCenterSpan(double center, double span);  // span 200e3..160e6
  ZrStatus SetRealTimeRBW(double rbw);                          // 1500..1e7
  ZrStatus SetRealTimeDetector(ZrDetector detector);
  ZrStatus SetRealTimeWindow(ZrWindowType window);
  ZrStatus SetRealTimeScale(ZrScale scale, double frameRef, double frameScale);

  // ----------------------------------------------------------- I/Q stream

  // -8 on units without the LTE rate family, whatever the rate asked for.
  ZrStatus SetIQStreamingSampleRate(ZrIQStreamSampleRate rate);
  ZrStatus SetIQDataType(ZrDataType type);
  ZrStatus SetIQSampleRate(int decimation);
  ZrStatus SetIQExtTriggerEdge(ZrTriggerEdge edge);
  ZrStatus SetIQCenterFreq(double center);
  // The software band filter is never selected: the flag is not stored.
  ZrStatus SetIQBandwidth(ZrBool softwareFilter, double bandwidth);
  // Limited to 5.24288..41.94304 ms; returns 0 even when limited.
  ZrStatus SetIQQueueSize(float ms);

  // ---------------------------------------------------------- sweep list

  ZrStatus SetIQSweepListDataType(ZrDataType type);
  ZrStatus SetIQSweepListCorrected(ZrBool corrected);
  ZrStatus SetIQSweepListSteps(int steps);  // -5 outside 1..1200
  ZrStatus GetIQSweepListSteps(int& steps) const;
  // -5 for a step outside the list.
  ZrStatus SetIQSweepListFreq(int step, double frequency);
  // Also selects automatic attenuation for the step.
  ZrStatus SetIQSweepListRef(int step, double refLevel);      // -100..20 dBm
  ZrStatus SetIQSweepListAtten(int step, int atten);          // -1..6
  ZrStatus SetIQSweepListSampleCount(int step, uint32_t samples);

  // --------------------------------------------------------------- audio

  ZrStatus SetAudioCenterFreq(double center);
  ZrStatus SetAudioType(ZrAudioType type);
  ZrStatus SetAudioFilters(double ifBandwidth, double lowPass, double highPass);
  ZrStatus SetAudioFMDeemphasis(double deemphasis);  // 1..100 us

  // -------------------------------------------------------- segmented I/Q

  ZrStatus SetSegIQDataType(ZrDataType type);
  ZrStatus SetSegIQExtTrigger(ZrTriggerEdge edge);
  ZrStatus SetSegIQCenterFreq(double center);
  ZrStatus SetSegIQVideoTrigger(double level, ZrTriggerEdge edge);  // -100..20 dBm
  ZrStatus SetSegIQFMTParams(const ZrSegIQFMTSettings& fmt);
  ZrStatus SegIQSetSegmentCount(int count);  // -5 outside 1..250
  // -5 for a segment outside the list, a negative size, or a total over all
  // segments above 520,000,000 samples (nothing changes then).
  ZrStatus SegIQSetSegment(int segment, ZrTriggerType type, int preTrigger, int captureSize,
                           double timeout);

  // ------------------------------------------------- RF and full band

  ZrStatus SetRFConfig(const ZrRFConfig& config);
  ZrStatus GetRFConfig(ZrRFConfig& config) const;
  ZrFullBandSettings& FullBand() { return fullBand_; }

  // --------------------------------------------------- records as stored

  const ZrSweepSettings& SweepRecord() const { return sweep_; }
  const ZrRealTimeSettings& RealTimeRecord() const { return realTime_; }
  const ZrIQSettings& IQRecord() const { return iq_; }
  const ZrAudioSettings& AudioRecord() const { return audio_; }
  const ZrSegIQSettings& SegIQRecord() const { return segIQ_; }
  const ZrIQSweepListSettings& IQSweepListRecord() const { return iqSweepList_; }
  const ZrFullBandSettings& FullBandRecord() const { return fullBand_; }

 protected:
  // Clamps into the device range; true when it changed the value.
  bool ClampFrequency(double& frequency) const;

  ZrDeviceInfo info_;
  ZrRFConfig rfConfig_;
  ZrFullBandSettings fullBand_;
  ZrSweepSettings sweep_{};
  ZrRealTimeSettings realTime_{};
  ZrIQSettings iq_;
  ZrSegIQSettings segIQ_;
  ZrAudioSettings audio_;
  ZrIQSweepListSettings iqSweepList_;
};

}  // namespace zr
