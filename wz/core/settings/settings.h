#pragma once

// The measurement settings of one WZ50: one record per device slot, which the
// configuration exports edit, and one copy inside the device, which an
// initiate overwrites with the slot's record (operator=) and the plans and
// engines then read. Nothing reaches the unit when a field changes.
//
// Each Config call checks its arguments first: a rejected call returns its
// negative status and changes nothing; an accepted one stores the values,
// clamped where its comment says, and reports a clamp with a positive status.
// Every floating-point argument must be finite, else wzInvalidParameterErr
// (-4) before anything else.
//
// Plain data edited on the caller's thread; no lock.

#include <cstdint>

#include "wz/core/wz_api.h"

namespace wz {

// The audio demodulator's settings (modulation types 0..3).
struct AudioConfig {
  int32_t modulationType = 1;
  double centerFrequency = 97.1e6;  // Hz
  double ifBandwidth = 160e3;       // Hz
  double highPassCutoff = 500.0;    // Hz
  double lowPassCutoff = 8000.0;    // Hz
  double deemphasis = 500.0;
};

class Settings {
 public:
  virtual ~Settings() = default;
  // Copies every field; the model of the copy stays what it was.
  Settings& operator=(const Settings&) = default;

  // The model's defaults of the measurement fields. The audio record, the
  // I/Q data type and (on the WZ50A) the tracking-generator fields keep their
  // values.
  virtual void LoadDefault() = 0;

  // Decimation 2^e (1..8192) and the wanted bandwidth (Hz). The unit's stage
  // takes min(e, 7) with the bandwidth clamped to that stage's limits
  // (iq_bandwidth.h); above 7 a software stage takes the remaining exponent
  // with the bandwidth clamped to the limits at e. -4 (nothing changed) for a
  // decimation that is not such a power of two; else 5 when the request lies
  // below the limits at e, 4 when above, 0 when within.
  virtual wzStatus ConfigIQ(int32_t decimation, double bandwidth) = 0;

  // Reference level (dBm) clamped to -100..20. 0.
  wzStatus ConfigRefLevel(double reference);
  // Gain and attenuation steps, each clamped to -1 (automatic)..3; the
  // attenuation field becomes 10 dB a step, -1 for automatic. 1 when either
  // was clamped, else 0.
  wzStatus ConfigGainAtten(int32_t gain, int32_t atten);
  // Reference level clamped as ConfigRefLevel (silently), attenuation (dB)
  // clamped to -1..30. 1 when the attenuation was clamped, else 0.
  wzStatus ConfigLevel(double reference, double attenuation);
  // Gain clamped to -1 (automatic)..3 (silently). 0.
  wzStatus ConfigGain(int32_t gain);
  // -102 for a span below 20 Hz; -103 when the span reaches below 9 kHz or
  // above 6.4 GHz; else centre, span, start and stop are set. 0.
  wzStatus ConfigCenterSpan(double center, double span);
  // The I/Q centre: ConfigCenterSpan with the narrowest span.
  wzStatus ConfigIQCenter(double center);
  // Checked in this order: rbw outside 0.602006912 Hz..10.1 MHz -106,
  // rejection above 1 -4, shape above 2 -108. Then rbw is raised to 1 kHz,
  // vbw clamped to 1 kHz..10.1 MHz and the sweep time to 10 us..1 s; the VBW
  // is never set above the RBW. 1 when the VBW was lowered to the RBW, else 0.
  wzStatus ConfigSweepCoupling(double rbw, double vbw, double sweepTime, uint32_t rbwShape,
                               uint32_t rejection);
  // Detector 0 min/max, 1 average (else -100); scale 0 log, 1 linear, 2 log
  // uncorrected, 3 linear uncorrected (else -101). 0.
  wzStatus ConfigAcquisition(uint32_t detector, uint32_t scale);
  // Video units 0..3 (else -110). 0.
  wzStatus ConfigProcUnits(uint32_t units);
  // Frame scale (dB) clamped to 10..200, frame rate to 4..30. 1 when either
  // was clamped, else 0.
  wzStatus ConfigRealTime(double frameScale, int32_t frameRate);
  // Overlap clamped to 0.5..10. 1 when clamped, else 0.
  wzStatus ConfigRealTimeOverlap(double overlap);
  // 0 complex float, 1 complex 16-bit (else -4). 0.
  wzStatus ConfigIQDataType(int32_t type);
  // No range checks. Type 4 is type 3 tuned 520 Hz higher. 0.
  wzStatus ConfigDemod(int32_t type, double frequency, float ifBandwidth, float lowPass,
                       float highPass, float deemphasis);
  // Points clamped to 10..1024; the second pass runs only when both flags are
  // set; flagB widens the blend. 0.
  wzStatus ConfigTgSweep(int32_t size, bool flagA, bool flagB);

  AudioConfig audio;

  int32_t tgSweepSize = 250;  // tracking-generator sweep points
  bool tgSecondPass = true;   // the secondary (-10 dBm) pass too
  bool tgWideBlend = true;    // blending threshold 20 dB lower

  int32_t iqDecimationExponent = 0;     // log2 of the decimation, 0..13
  double iqBandwidth = 20e6;            // Hz, as requested
  bool iqSecondStage = false;           // exponent above 7: a software stage follows
  int32_t iqFirstStageExponent = 0;     // min(exponent, 7)
  double iqFirstStageBandwidth = 0.0;   // Hz, clamped
  int32_t iqSecondStageExponent = 0;    // exponent - 7, or 0
  double iqSecondStageBandwidth = 0.0;  // Hz, clamped
  int32_t iqDataType = 0;               // 0 complex float, 1 complex 16-bit

  double start = 0.0;   // Hz
  double stop = 0.0;    // Hz
  double center = 0.0;  // Hz
  double span = 0.0;    // Hz

  double referenceLevel = 0.0;  // dBm, -100..20
  double attenuation = -1.0;    // dB, 0..30, or -1 automatic
  int32_t gain = -1;            // 0..3, or -1 automatic

  double rbw = 0.0;        // Hz
  double vbw = 0.0;        // Hz, never above rbw
  double sweepTime = 0.0;  // s, 1e-5..1
  int32_t rbwShape = 0;    // 0..2
  bool rejection = false;  // spur and image rejection

  int32_t videoUnits = 2;    // 0..3
  int32_t detector = 0;      // 0..1
  bool logScale = true;      // results in dB, else linear
  bool uncorrected = false;  // no amplitude correction

  double realTimeFrameScale = 100.0;  // dB, 10..200
  int32_t realTimeFrameRate = 30;     // 4..30
  double realTimeOverlap = 0.5;       // 0.5..10

 protected:
  Settings() = default;
  Settings(const Settings&) = default;

  // ConfigIQ with the model's widest bandwidth at exponent 0.
  wzStatus ConfigIQForModel(int32_t decimation, double bandwidth, bool wide);
  // The fields both models default alike, with the model's span and RBW.
  void LoadCommonDefaults(double center, double span, double rbw);
};

// WZ50A: 20 MHz around 900 MHz, 10 kHz RBW, I/Q up to 20 MHz.
class Settings50A final : public Settings {
 public:
  Settings50A() { Settings50A::LoadDefault(); }
  Settings50A(const Settings50A&) = default;
  Settings50A& operator=(const Settings50A&) = default;
  using Settings::operator=;

  void LoadDefault() override;
  wzStatus ConfigIQ(int32_t decimation, double bandwidth) override;

  // The fields the IF self-calibration sweeps with: 20 MHz around 900 MHz,
  // 0 dBm, 0 dB, automatic gain, 10 kHz, log-power units; the rest untouched.
  void PrepSelfCal();
};

// WZ50C and WZ50D: 2 GHz around 3 GHz, 30 kHz RBW, I/Q up to 27 MHz.
class Settings50C final : public Settings {
 public:
  Settings50C() { Settings50C::LoadDefault(); }
  Settings50C(const Settings50C&) = default;
  Settings50C& operator=(const Settings50C&) = default;
  using Settings::operator=;

  void LoadDefault() override;
  wzStatus ConfigIQ(int32_t decimation, double bandwidth) override;
};

}  // namespace wz
