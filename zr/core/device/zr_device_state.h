#pragma once

// The part of a Device that needs no transport: the unit's identity with the
// model predicates and firmware gates derived from it, and the settings
// records of every mode with their setters (those zr shares with yq in
// instrument/settings/mode_settings.h). Device
// (zr_device.h) derives from it; the exports reach the setters through the
// device.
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

class DeviceState
    : public instrument::ModeSettings<
          DeviceState, ModeRecords,
          instrument::SetterStatuses<ZrStatus, zrNoError, zrSettingClamped, zrInvalidParameterErr>> {
 public:
  static constexpr double kMinFrequency = 9000.0;  // Hz, every model

  explicit DeviceState(const DeviceInfo& info);

  // ------------------------------------------------- identity and gates

  ZrStatus GetDeviceInfo(DeviceInfo* info) const;
  const DeviceInfo& Info() const { return info_; }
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
  ZrStatus SetSweepSpurReject(ZrBool enabled);
  // Both ends are kept within the device range; a negative span is stored as
  // span 0 at the centre (status 1): the sweep plan would turn it into a huge
  // unsigned trace length and overrun the caller's trace arrays.
  ZrStatus SetSweepCenterSpan(double center, double span);
  // RBW kept within 12.5 Hz..12.5 MHz, then VBW within RBW/10000..RBW, sweep
  // time within 1e-6..100 s; status 1 when any was changed.
  ZrStatus SetSweepCoupling(double rbw, double vbw, double sweepTime);

  // ----------------------------------------------------------- I/Q stream

  // -8 on units without the LTE rate family, whatever the rate asked for.
  ZrStatus SetIQStreamingSampleRate(ZrIQStreamSampleRate rate);
  // The software band filter is never selected: the flag is not stored.
  ZrStatus SetIQBandwidth(ZrBool softwareFilter, double bandwidth);
  // Limited to 5.24288..41.94304 ms; returns 0 even when limited.
  ZrStatus SetIQQueueSize(float ms);

  // -------------------------------------------------------- segmented I/Q

  ZrStatus SetSegIQDataType(ZrDataType type);
  ZrStatus SetSegIQExtTrigger(ZrTriggerEdge edge);
  ZrStatus SetSegIQCenterFreq(double center);
  ZrStatus SetSegIQVideoTrigger(double level, ZrTriggerEdge edge);  // -100..20 dBm
  ZrStatus SetSegIQFMTParams(const SegIQFMTSettings& fmt);
  ZrStatus SegIQSetSegmentCount(int count);  // -5 outside 1..250
  // -5 for a segment outside the list, a negative size, or a total over all
  // segments above 520,000,000 samples (nothing changes then).
  ZrStatus SegIQSetSegment(int segment, ZrTriggerType type, int preTrigger, int captureSize,
                           double timeout);

  // ------------------------------------------------- RF and full band

  ZrStatus SetRFConfig(const RFConfig& config);
  ZrStatus GetRFConfig(RFConfig& config) const;
  FullBandSettings& FullBand() { return fullBand_; }

  // --------------------------------------------------- records as stored

  const ZrSweepSettings& SweepRecord() const { return sweep_; }
  const ZrRealTimeSettings& RealTimeRecord() const { return realTime_; }
  const IQSettings& IQRecord() const { return iq_; }
  const AudioSettings& AudioRecord() const { return audio_; }
  const SegIQSettings& SegIQRecord() const { return segIQ_; }
  const IQSweepListSettings& IQSweepListRecord() const { return sweepList_; }
  const FullBandSettings& FullBandRecord() const { return fullBand_; }

  // Clamps into the device range; true when it changed the value.
  bool ClampFrequency(double& frequency) const;
  // The bounds of the shared setters (instrument::ModeSettings): up to 1200
  // sweep-list steps; a real-time span of 200e3..160e6 Hz and RBW of
  // 1500..1e7 Hz.
  static constexpr instrument::ModeLimits kModeLimits{
      .maxSweepListSteps = 1200, .realTimeSpan = {200e3, 160e6}, .realTimeRBW = {1500.0, 1e7}};

 protected:
  DeviceInfo info_;
  RFConfig rfConfig_;
  FullBandSettings fullBand_;
  SegIQSettings segIQ_;
};

}  // namespace zr
