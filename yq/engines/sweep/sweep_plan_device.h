#pragma once

// Small helpers the sweep and I/Q plans share: the attenuator a plan programs,
// the bytes of an output sample and the window numbering of the
// signal-processing library.

#include <vector>

#include "dsp/window.h"
#include "yq/core/settings/settings.h"
#include "yq/core/yq_api.h"

namespace yq {

// What the plans read of the device beside the settings record of their mode.
struct SweepPlanDevice {
  RFSettings rf;
  YqGPIOFunction gpioPort = yqGPIOTriggerIn;
  // The sweep's GPIO switching list, ascending frequency; may be null.
  const std::vector<GPIOSweepStep>* gpioSweep = nullptr;
};

// The attenuator index 0..6: the setting when it is 0 or more, otherwise the
// one the reference level calls for (5 dB a step from -20 dBm up).
int GetBestRFAtten(const RFSettings& rf);

// Bytes of one output I/Q sample: 4 for complex 16-bit, 8 otherwise.
int GetDataTypeSize(YqDataType type);

// The library's window of the same number; flat top for any unknown value.
DSP::SpectrumWindowType ConvertNativeWindowType(YqWindowType window);

}  // namespace yq
