#pragma once

// The settings records of a YQ70 device, one per acquisition mode, with their
// defaults. DeviceState (yq_device_settings.h) holds them and their
// setters; yqConfigure hands them to the plans, which also write the output
// fields that the parameter queries read back.

#include <cstdint>
#include <vector>

#include "instrument/settings/iq_sweep_list_steps.h"
#include "instrument/settings/mode_settings.h"
#include "yq/core/model/frequency_range.h"
#include "yq/core/model/sampling.h"
#include "yq/core/yq_api.h"

namespace yq {

struct RFSettings {
  int atten = -1;            // attenuator index 0..6, -1 automatic
  double refLevel = -20.0;   // dBm
};

struct SweepSettings {
  double startFreq = kMinFreq;  // Hz
  double stopFreq = kMaxFreq;   // Hz
  double rbw = 30000.0;         // Hz
  double vbw = 30000.0;         // Hz
  YqDetector detector = yqDetectorAverage;
  YqScale scale = yqScaleLog;
  YqVideoUnits videoUnits = yqVideoPower;
  YqWindowType window = yqWindowFlatTop;
  double sweepTime = 1e-6;    // s

  // Written by the sweep plan.
  double actualRBW = 0.0;        // window bandwidth x 61.44e6 / FFT length, Hz
  double actualVBW = 0.0;        // the VBW in force, Hz
  int sweepSize = 0;             // points of the trace
  double actualStartFreq = 0.0;  // frequency of the first point, Hz
  double binSize = 0.0;          // Hz between points
  double windowBandwidth = 0.0;  // bandwidth of the window, FFT bins
};

struct RealTimeSettings {
  double centerFreq = 1e9;  // Hz
  double span = 40e6;       // Hz
  double rbw = 30000.0;     // Hz
  YqDetector detector = yqDetectorMinMax;
  YqScale scale = yqScaleLog;
  double refLevel = 0.0;
  double range = 100.0;     // display range, dB
  YqWindowType window = yqWindowNuttall;

  // Written by the real-time plan.
  double actualRBW = 0.0;
  int sweepSize = 0;
  double actualStartFreq = 0.0;
  double binSize = 0.0;
  int frameWidth = 0;
  int frameHeight = 0;
  double windowBandwidth = 0.0;
  double poi = 0.0;  // s
};
using RealTimeFields = instrument::RealTimeFields<&RealTimeSettings::centerFreq, &RealTimeSettings::refLevel,
                                                  &RealTimeSettings::range>;

struct IQSettings {
  YqDataType dataType = yqDataType32fc;
  double centerFreq = 1e9;   // Hz
  int decimation = 1;        // power of two 1..8192 (the export checks it)
  bool softwareFilter = false;
  double bandwidth = 40e6;   // Hz
  YqTriggerEdge extTriggerEdge = yqTriggerEdgeRising;
  int queueSize = 16;        // transfers in flight, 2..16

  // Written by the I/Q plan.
  double sampleRate = kSampleRate;  // S/s
  double actualBandwidth = 40e6;   // Hz
};
using IQFields = instrument::IQFields<&IQSettings::centerFreq, &IQSettings::extTriggerEdge>;

using IQSweepListStep = instrument::IQSweepListStep;

struct IQSweepListSettings {
  YqDataType dataType = yqDataType32fc;
  bool uncorrected = false;
  std::vector<IQSweepListStep> steps;  // 0..1000
};

struct AudioSettings {
  double centerFreq = 97.1e6;  // Hz
  YqAudioType audioType = yqAudioTypeFM;
  double ifBandwidth = 200000.0;  // Hz
  double lowPassFreq = 12000.0;   // Hz
  double highPassFreq = 100.0;    // Hz
  double fmDeemphasis = 75.0;     // microseconds
};
using AudioFields = instrument::AudioFields<&AudioSettings::centerFreq, &AudioSettings::lowPassFreq,
                                            &AudioSettings::highPassFreq>;
// The records whose setters yq shares with zr (instrument::ModeSettings).
using ModeRecords = instrument::ModeRecords<SweepSettings, RealTimeFields, IQFields, IQSweepListSettings, AudioFields>;

// One entry of the sweep's GPIO switching list: the GPIO byte sent out of the
// UART as the sweep passes `frequency`.
struct GPIOSweepStep {
  double frequency = 0.0;  // Hz
  uint8_t mask = 0;

  bool operator<(const GPIOSweepStep& other) const { return frequency < other.frequency; }
};

}  // namespace yq
