#pragma once

// Audio from the analyzer's continuous I/Q stream: AM, FM, the two single
// sidebands and CW, 4096 16-bit samples per ReadAudioChunk. The phasing
// network and the CW band-pass are process-wide: one stream at a time, used
// from one thread.

#include <cstdint>
#include <memory>

#include "panel/core/sample_clock.h"

namespace panel {

class CUSBInterface;

// The phasing network's running rotation phase, radians.
extern double ps_phaseOffset;
// Rotates (i, q) by the running phase and returns the Hilbert-transformed
// rotated I plus (add) or minus the delayed rotated Q.
double ps_filterloop(double i, double q, bool add, double phaseStep);

class CAudioStream {
 public:
  CAudioStream();

  // Decimation, filters (their time constants at the clock's rate), then
  // starts the stream ('T').
  void StartAudio();
  // Stops the stream ('3') and purges what is still coming.
  void StopAudio();
  // Reads 8 / decimation packets (one above a decimation of 8) and writes
  // 4096 samples; returns 0.
  int ReadAudioChunk(short* out);

  double AudioRecursiveFilter(double x);
  double IRecursiveFilter(double x);
  double QRecursiveFilter(double x);

  CUSBInterface* usb = nullptr;
  std::unique_ptr<int[]> iBuffer;
  std::unique_ptr<int[]> qBuffer;
  int demodMode = 1;  // 0 AM, 1 FM, 2/3 sidebands, above 3 CW
  int decimation = 1;
  // The unit's clock: a mirrored one turns FM and swaps the sidebands, which
  // the demodulators turn back.
  SampleClock clock;
  double carrierLevel = 1000.0;
  double carrierCoef = 0.0;
  double accumulator = 0.0;
  double fmOffset = 0.0;
  double phaseStep = 0.0;  // radians per decimated sample
  double deemphasisUs = 75.0;
  double prevPhase = 0.0;
  double audioIn[8] = {}, audioOut[8] = {};
  double iIn[8] = {}, iOut[8] = {};
  double qIn[8] = {}, qOut[8] = {};
  double deemphState = 0.0;
  double deemphCoef = 0.0;
};

}  // namespace panel
