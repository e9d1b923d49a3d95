#pragma once

// The KQ30 IF output's limits: what the unit is asked for when a client
// requests an input frequency, an output frequency (negative: inverted
// spectrum), an input attenuation and an output gain.

namespace kq {

struct IFOutputPlan {
  double inputFreq;   // Hz
  double outputFreq;  // Hz, negative for an inverted spectrum
  int inputAtten;     // dB
  int outputGain;     // dB
  bool clamped;       // some value was moved into its range
};

// deviceType 3 or 4.
IFOutputPlan PlanIFOutput(int deviceType, double inputFreq, double outputFreq, int inputAtten, int outputGain);

}  // namespace kq
