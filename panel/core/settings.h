#pragma once

// The panel's sweep-settings record: what the user side asks for (range,
// reference level, attenuator, bandwidth indices, mode, zero-span options)
// and the sweep parameters CalcSweepParams derives from it. Plain values
// only: the record is copied whole, and the slow sweeps work on a copy for
// the length of one call.

#include <cstdint>

namespace panel {

// Status of a sweep or measurement refused because its settings cannot give
// one (a range the engine cannot cover, a decimation below 1); the unit is
// told nothing and the traces are left as they were.
constexpr int kSettingRefused = 7;

// Resolution bandwidth of an index of the table (2..24), Hz; 0 outside it.
double GetRBWFromIndex(int index);

class CSettings {
 public:
  CSettings() = default;

  // Derives decimation, sweepSteps, fftSize, videoAverages, averageBlocks and
  // the final sweepMode (and may raise vbwIndex) from the range, indices,
  // quality and mode. Run after the indices were checked against the span.
  void CalcSweepParams();

  // The index whose threshold band holds bandwidth (Hz); a bandwidth on a
  // threshold takes the wider RBW.
  static int GetBWIDX(double bandwidth);

  // True when a and b agree in every field except centerFreq, span, autoRbw,
  // autoVbw and ifOverload (doubles compared exactly).
  static bool isEqual(const CSettings* a, const CSettings* b);

  // Sets the range, clamped to 0 .. 4.4 GHz keeping the old span where a
  // bound is hit. True when it clamped or refused (stop <= start with the
  // centre above start: nothing changes).
  bool SetStartStop(double start, double stop);

  double startFreq = 902e6;  // Hz
  double stopFreq = 928e6;   // Hz
  double centerFreq = 915e6; // Hz
  double span = 26e6;        // Hz
  double refLevel = 0.0;     // dBm, top of the display
  int32_t attenIndex = 2;    // 5 dB steps
  bool videoTrigger = false;
  double preTrigger = 0.1;   // zero span: fraction of the sweep before the trigger
  int32_t captureMode = 0;   // 3: the slow sweep always streams
  double triggerLevel = 0.1; // dBm
  int32_t zeroSpanMode = 0;  // 0 power, other frequency
  int32_t rbwIndex = 5;      // in zero span: the decimation
  int32_t vbwIndex = 5;
  int32_t averageMode = 1;   // 4: first average only
  int32_t videoUnits = 4;    // 1 power, 2 voltage, 3 log, 4 none
  bool autoRbw = true;
  bool autoVbw = true;
  int32_t sweepQuality = 0;
  bool imageReject = true;
  int32_t decimation = 1;
  int32_t sweepMode = 1;     // 0 slow, 1/5 fast, 2 broadband, 3 zero span, 9 partial
  int32_t videoAverages = 1;
  int32_t averageBlocks = 1;
  int32_t sweepSteps = 1;
  int32_t fftSize = 32;
  // Zero span's capture time, s. One display's worth of the finest clock at
  // decimation 1 unless a caller sets it.
  double sweepTime = 0.01;
  int32_t ifOverload = 0;
  int32_t preamp = 0;
};

}  // namespace panel
