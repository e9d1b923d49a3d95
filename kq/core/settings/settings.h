#pragma once

// The measurement settings of one analyzer: what a client configures (range,
// level, bandwidths, detector, I/Q, audio, real-time and tracking-generator
// options), the model's frequency limits, and the working fields the engines
// write back. Plain record: the setters validate and clamp, never talk to the
// unit, and change nothing when they return an error.

#include <cstdint>

#include "kq/core/kq_api.h"

namespace kq {

// Audio demodulation choices; the audio engine gives each field its meaning.
struct AudioSettings {
  int32_t demodType = 0;            // 0..4
  double centerFreq = 0.0;          // Hz
  double ifBandwidth = 120000.0;    // Hz
  double lowPassCutoff = 100000.0;  // Hz
  double highPassCutoff = 8000.0;   // Hz
  double audioParam = 75.0;         // FM de-emphasis time constant, us (1..100)
};

class Settings {
 public:
  // Defaults in place, model limits of a KQ10; "in use" fields zero.
  Settings();
  Settings(const Settings& other) { *this = other; }

  // Copies everything but the four "in use" fields, which belong to the
  // engine that runs on this copy.
  Settings& operator=(const Settings& other);

  // Every configurable field back to its default. The "in use" fields and the
  // audio centre frequency are left alone.
  void LoadDefaults();

  // Frequency limits of the model (1, 2: KQ10; 3, 4: KQ30). The library only
  // passes the type its open identified: any other value is our own mistake
  // and stops the process.
  bool SetDeviceType(int type);

  // -95 detector above 1, -94 scale above 3 (both taken as unsigned).
  kqStatus SetAcquisition(int detector, int scale);
  // -99 when the span is below 1 Hz or any part of it leaves the model's range.
  kqStatus SetCenterSpan(double center, double span);
  // Reference level in dBm; above 20 dBm stored as 20 with status 3. Returns
  // attenuation and gain to automatic and the preamplifier off.
  kqStatus SetLevel(double ref);
  // Negative values mean automatic (-1); atten above 3 and gain above 2 are
  // clamped with status 3.
  kqStatus SetGainAtten(int atten, int gain, bool preamp);
  // -91 unless 0.1 Hz <= vbw <= rbw <= 6 MHz.
  kqStatus SetSweepCoupling(double rbw, double vbw, bool reject);
  kqStatus SetRBWShape(int shape);        // 1 or 2, else -4
  kqStatus SetVideoProcUnits(int units);  // 0..3, else -4
  // The deepest I/Q decimation the setter takes: by 128.
  static constexpr int kMaxIQDecimationLog2 = 7;
  // Decimation a power of two in 1..128, else -4. The bandwidth is clamped
  // into [100 Hz, GetMaxIQBandwidth] silently (status 0).
  kqStatus SetIQ(int decimation, double bandwidth);
  // Frame scale into [10, 200] dB, rate into [4, 30] frames/s; 3 when clamped.
  kqStatus SetRealTime(double frameScale, int frameRate);
  // Overlap into [0.125, 10]; 3 when clamped.
  kqStatus SetRealTimeOverlap(double overlap);
  // Points clamped into [10, 1024] silently.
  kqStatus SetTgSweep(int size, bool secondarySweep, bool preamp);
  // -4 for a demodulation type above 4. Otherwise clamps the caller's record
  // itself, then copies it in; status 0 even when it clamped.
  kqStatus SetAudio(AudioSettings& audio);

  // The widest I/Q bandwidth a decimation of 2^log2 passes, Hz.
  static double GetMaxIQBandwidth(int log2);

  int32_t detector;
  int32_t scale;
  double centerFreq;
  double span;
  double startFreq;
  double stopFreq;
  double refLevel;
  int32_t attenIndex;
  int32_t gainIndex;
  bool preamp;
  double rbw;
  double vbw;
  bool reject;
  int32_t rbwShape;
  int32_t procUnits;
  int32_t iqDecimationLog2;
  double iqBandwidth;
  AudioSettings audio;
  double rtFrameScale;
  int32_t rtFrameRate;
  double rtOverlap;
  // Written by the engines into the device's copy; no setter touches them.
  int32_t attenInUse = 0;
  int32_t gainInUse = 0;
  int32_t secondaryAttenInUse = 0;
  int32_t secondaryGainInUse = 0;
  int32_t tgSweepSize;
  bool tgSecondarySweep;
  bool tgPreamp;
  double minFreq;
  double maxFreq;
  bool logScale;
};

}  // namespace kq
