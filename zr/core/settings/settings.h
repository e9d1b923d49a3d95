#pragma once

// The settings records a Device keeps per measurement mode, with their
// defaults. Configuration exports only edit them (zr_device_state.h); a
// configure call copies the record of the requested mode into its engine.
// Frequencies in Hz, levels in dBm, times in s unless a field says otherwise.

#include <cstdint>
#include <vector>

#include "instrument/settings/iq_sweep_list_steps.h"
#include "instrument/settings/mode_settings.h"
#include "zr/core/zr_api.h"

namespace zr {

// The sweep RBW range (Hz) the sweep plans are built for, and the narrowest
// VBW against it: a VBW weight vbw/rbw below this would average without end.
constexpr double kMinSweepRBW = 12.5;
constexpr double kMaxSweepRBW = 12.5e6;
constexpr double kMinSweepVBWToRBW = 1e-4;

// ZrSweepSettings and ZrRealTimeSettings are public records (zr_api.h).
// The sweep record is cleared first; the real-time record keeps its result
// fields, which only the real-time plans write.
void SetDefaults(ZrSweepSettings& settings);
void SetDefaults(ZrRealTimeSettings& settings);
using RealTimeFields = instrument::RealTimeFields<&ZrRealTimeSettings::center, &ZrRealTimeSettings::frameRef,
                                                  &ZrRealTimeSettings::frameScale>;

struct IQSettings {
  ZrIQStreamSampleRate sampleRateMode = zrIQStreamSampleRateNative;
  ZrDataType dataType = zrDataType32fc;
  double center = 1e9;
  int32_t decimation = 1;             // power of two 1..4096
  ZrBool softwareFilter = zrFalse;
  double bandwidth = 160e6;
  ZrTriggerEdge triggerEdge = zrTriggerEdgeRising;
  float queueSizeMs = 31.45728f;
  double sampleRate = 50e6;           // written by the I/Q plans: base rate / decimation

  // S/s: 61.44e6 for the LTE rate family, else 50e6.
  double GetBaseSampleRateUSB() const;
};
using IQFields = instrument::IQFields<&IQSettings::center, &IQSettings::triggerEdge>;

struct AudioSettings {
  double center = 97100.0;
  ZrAudioType audioType = zrAudioTypeFM;
  double ifBandwidth = 200000.0;
  double audioLowPass = 12000.0;
  double audioHighPass = 100.0;
  double fmDeemphasis = 75.0;  // us, the de-emphasis of FM broadcasts in the Americas
};
using AudioFields = instrument::AudioFields<&AudioSettings::center, &AudioSettings::audioLowPass,
                                            &AudioSettings::audioHighPass>;

// Frequency-mask trigger: amplitude (dBm) against frequency, both vectors of
// the same length.
struct SegIQFMTSettings {
  int32_t fftSize = 16384;
  std::vector<double> frequencies{0.0};
  std::vector<double> amplitudes{-50.0};

  // Mask amplitude at freq, linear between points, held beyond the ends.
  double GetAmpl(double freq) const;
};

struct SegIQSegment {
  ZrTriggerType triggerType = zrTriggerTypeImm;
  uint32_t preTrigger = 0;        // samples; 0 for an immediate trigger
  uint32_t captureSize = 16384;   // samples; an immediate trigger adds its pre-trigger here
  double timeout = 0.0;           // s
};

struct SegIQSettings {
  ZrDataType dataType = zrDataType32fc;
  double center = 1e9;
  double videoTriggerLevel = -20.0;  // dBm
  ZrTriggerEdge videoTriggerEdge = zrTriggerEdgeRising;
  ZrTriggerEdge extTriggerEdge = zrTriggerEdgeRising;
  SegIQFMTSettings fmt;
  std::vector<SegIQSegment> segments;
};

using IQSweepListStep = instrument::IQSweepListStep;

struct IQSweepListSettings {
  ZrDataType dataType = zrDataType32fc;
  bool uncorrected = false;
  std::vector<IQSweepListStep> steps;
};

// The records whose setters zr shares with yq (instrument::ModeSettings).
using ModeRecords =
    instrument::ModeRecords<ZrSweepSettings, RealTimeFields, IQFields, IQSweepListSettings, AudioFields>;

// The GPS-derived timebase value stored per unit in the data folder.
struct GPSCal {
  bool valid = false;
  int64_t time = 0;   // s since 1970 of the stored value
  uint16_t dac = 0;   // timebase DAC value
};

struct RFConfig {
  int32_t atten = -1;       // -1 automatic, 0..6 (5 dB steps)
  double refLevel = 0.0;    // dBm
  bool oneDbAtten = false;
};

// Full-band stepped capture settings, stored as given by their exports.
struct FullBandSettings {
  int32_t atten = 0;              // 0..6
  ZrBool corrected = zrTrue;
  int32_t samples = 32768;        // per step, 2048..32768
  ZrTriggerType triggerType = zrTriggerTypeImm;  // 0..2
  double videoTriggerLevel = -50.0;  // dB
  double triggerTimeout = 1.0;    // s, 0..1
};

}  // namespace zr
