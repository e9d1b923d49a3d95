#pragma once

// The one-time programming of the analyzer's receive chain for a continuous
// I/Q stream at one fixed centre frequency, shared by the I/Q and audio
// engines: the synthesizer tuned high side of the wanted frequency by the
// chosen IF, the preamplifier, IF filter, gain and attenuator set. Runs on
// the engine's worker before it starts the stream.

#include "kq/core/model/sampling.h"

namespace kq {

class Corrections;
class DeviceInterface;

// The two IFs a stream can use: type 1 the 10.7 MHz-class IF, type 0 the
// 2.9 MHz one.
inline constexpr double kStreamIFHz[2] = {2916666.6667, 10694444.444};

struct StreamReceiverSetup {
  double nativeCenter = 0.0;  // Hz, on the unit's timebase
  int ifType = 1;             // index into kStreamIFHz
  bool preamp = false;
  int attenInUse = 0;         // attenuator steps
  int gainInUse = 0;          // 0..2
  // The IF digitizer's decimation factor, sent before the attenuator; 0
  // leaves the digitizer as it is (a build that decimates on the host).
  int hardwareDecimation = 0;
};

struct StreamTuning {
  // Wanted minus tuned frequency (Hz): what the stream's NCO removes.
  double residualHz = 0.0;
  // The band inverts the spectrum: the stream must be conjugated.
  bool flipped = false;

  // The NCO frequency that removes the residual, in cycles per sample as
  // the tone generator takes it: within [0, 1).
  double CorrectionCyclesPerSample() const {
    const double cycles = -residualHz / kSampleRateHz;
    return cycles < 0.0 ? cycles + 1.0 : cycles;
  }
};

StreamTuning ProgramStreamReceiver(DeviceInterface& usb, Corrections& corrections, const StreamReceiverSetup& setup);

}  // namespace kq
