/*
 * Keeps one measurement configuration consistent as it is defaulted, copied and changed piece by
 * piece. Setters either reject a request before storing anything or pull values to the nearest
 * limit; only some report that clamping. The frequency limits are shared state: the device type
 * sets them, and the centre/span and audio setters test against them, so the type has to be
 * applied first. Derived values such as the start and stop frequencies and the log-scale flag are
 * stored together with the inputs they come from.
 */
#include "kq/core/settings/settings.h"

#include <algorithm>

#include "kq/core/support/power_of_two.h"
#include "platform/assert/always_assert.h"

namespace kq {
namespace {

constexpr double kMaxRbw = 6000000.0;  // Hz
constexpr double kMinBandwidth = 0.1;  // Hz, RBW and VBW
constexpr double kMinIQBandwidth = 100.0;
constexpr double kMaxRefLevel = 20.0;  // dBm
constexpr int kMaxAttenIndex = 3;
constexpr int kMaxGainIndex = 2;
// Works out as 1 << 7 = 128, so it follows the exponent limit declared in the class.
constexpr int kMaxDecimation = 1 << Settings::kMaxIQDecimationLog2;

// Clamps v into [lo, hi]; true when it had to.
template <typename T>
bool Clamp(T& v, T lo, T hi) {
  // Works in place on the caller's variable. A value equal to either limit is left alone and
  // reports false.
  if (v < lo) {
    v = lo;
    return true;
  }
  if (v > hi) {
    v = hi;
    return true;
  }
  return false;
}

}  // namespace

Settings::Settings() { LoadDefaults(); }

Settings& Settings::operator=(const Settings& other) {
  if (this == &other) return *this;
  // Every field but the four "in use" ones: a field added to the record must
  // be added here too.
  detector = other.detector;
  scale = other.scale;
  centerFreq = other.centerFreq;
  span = other.span;
  startFreq = other.startFreq;
  stopFreq = other.stopFreq;
  refLevel = other.refLevel;
  attenIndex = other.attenIndex;
  gainIndex = other.gainIndex;
  preamp = other.preamp;
  rbw = other.rbw;
  vbw = other.vbw;
  reject = other.reject;
  rbwShape = other.rbwShape;
  procUnits = other.procUnits;
  iqDecimationLog2 = other.iqDecimationLog2;
  iqBandwidth = other.iqBandwidth;
  audio = other.audio;
  rtFrameScale = other.rtFrameScale;
  rtFrameRate = other.rtFrameRate;
  rtOverlap = other.rtOverlap;
  tgSweepSize = other.tgSweepSize;
  tgSecondarySweep = other.tgSecondarySweep;
  tgPreamp = other.tgPreamp;
  minFreq = other.minFreq;
  maxFreq = other.maxFreq;
  logScale = other.logScale;
  return *this;
}

// Also puts the frequency limits back to those of types 1 and 2, so for a type 3 or 4 unit
// SetDeviceType has to be called again afterwards.
void Settings::LoadDefaults() {
  detector = 0;
  scale = 0;
  centerFreq = 900.0e6;
  span = 2.0e6;
  startFreq = 899.0e6;
  stopFreq = 901.0e6;
  refLevel = -20.0;
  attenIndex = -1;
  gainIndex = -1;
  preamp = false;
  rbw = 3000.0;
  vbw = 3000.0;
  reject = false;
  rbwShape = 1;
  procUnits = 0;
  // Decimation 2 allows only 225 kHz: the default breaks its own range and is
  // used as it stands, as are the audio cut-offs below.
  iqDecimationLog2 = 1;
  iqBandwidth = 250000.0;
  // Saved first because assigning a fresh AudioSettings would reset the centre frequency to 0.
  const double audioCenter = audio.centerFreq;
  audio = AudioSettings{};
  audio.centerFreq = audioCenter;
  rtFrameScale = 100.0;
  rtFrameRate = 30;
  rtOverlap = 0.125;
  tgSweepSize = 200;
  tgSecondarySweep = true;
  tgPreamp = true;
  minFreq = 1.0;
  maxFreq = 4.4e9;
  logScale = true;
}

bool Settings::SetDeviceType(int type) {
  ALWAYS_ASSERT("kq_settings", type >= 1 && type <= 4);
  // Only the limits change here; a centre, span or audio frequency already stored is not checked
  // against them.
  const bool kq30 = type >= 3;
  minFreq = kq30 ? 100.0e3 : 1.0;
  maxFreq = kq30 ? 13.0e9 : 4.4e9;
  return true;
}

kqStatus Settings::SetAcquisition(int newDetector, int newScale) {
  // The cast turns a negative into a huge unsigned number, so one comparison rejects both ends: -1
  // becomes 4294967295.
  if (static_cast<unsigned>(newDetector) > 1) return kqInvalidDetectorErr;
  if (static_cast<unsigned>(newScale) > 3) return kqInvalidScaleErr;
  detector = newDetector;
  scale = newScale;
  logScale = newScale == 0 || newScale == 2;
  return kqNoError;
}

kqStatus Settings::SetCenterSpan(double center, double newSpan) {
  if (newSpan < 1.0) return kqFrequencyRangeErr;
  // Both edges must fit, not just the centre: with a lower limit of 100 kHz, a centre of 1 MHz and
  // a span of 2 MHz put the start at 0 Hz, which is refused.
  if (center - newSpan / 2.0 < minFreq) return kqFrequencyRangeErr;
  if (center + newSpan / 2.0 > maxFreq) return kqFrequencyRangeErr;
  centerFreq = center;
  span = newSpan;
  startFreq = center - 0.5 * newSpan;
  stopFreq = center + 0.5 * newSpan;
  return kqNoError;
}

kqStatus Settings::SetLevel(double ref) {
  const bool clamped = ref > kMaxRefLevel;
  refLevel = clamped ? kMaxRefLevel : ref;
  attenIndex = -1;
  gainIndex = -1;
  preamp = false;
  return clamped ? kqParameterClamped : kqNoError;
}

// Any negative becomes -1 without counting as clamped. For example, atten -5 with gain 7 stores -1
// and 2, and the clamped status comes from the gain alone.
kqStatus Settings::SetGainAtten(int atten, int gain, bool newPreamp) {
  bool clamped = false;
  if (atten < 0) {
    atten = -1;
  } else if (atten > kMaxAttenIndex) {
    atten = kMaxAttenIndex;
    clamped = true;
  }
  if (gain < 0) {
    gain = -1;
  } else if (gain > kMaxGainIndex) {
    gain = kMaxGainIndex;
    clamped = true;
  }
  attenIndex = atten;
  gainIndex = gain;
  preamp = newPreamp;
  return clamped ? kqParameterClamped : kqNoError;
}

kqStatus Settings::SetSweepCoupling(double newRbw, double newVbw, bool newReject) {
  // VBW needs no upper test of its own, since it may not exceed an RBW that is itself capped.
  if (newVbw > newRbw || newRbw < kMinBandwidth || newRbw > kMaxRbw || newVbw < kMinBandwidth) {
    return kqBandwidthErr;
  }
  rbw = newRbw;
  reject = newReject;
  vbw = newVbw;
  return kqNoError;
}

kqStatus Settings::SetRBWShape(int shape) {
  if (shape != 1 && shape != 2) return kqInvalidParameterErr;
  rbwShape = shape;
  return kqNoError;
}

kqStatus Settings::SetVideoProcUnits(int units) {
  if (static_cast<unsigned>(units) > 3) return kqInvalidParameterErr;
  procUnits = units;
  return kqNoError;
}

kqStatus Settings::SetIQ(int decimation, double bandwidth) {
  if (decimation < 1 || decimation > kMaxDecimation || !isPowerOfTwo(decimation)) {
    return kqInvalidParameterErr;
  }
  // The exponent has to be known before the bandwidth is clamped, because it selects the upper
  // limit. Decimation 8 gives exponent 3 and a limit of 50 kHz, so a request for 80 kHz is stored
  // as 50 kHz.
  iqDecimationLog2 = log2(decimation);
  Clamp(bandwidth, kMinIQBandwidth, GetMaxIQBandwidth(iqDecimationLog2));
  iqBandwidth = bandwidth;
  return kqNoError;
}

kqStatus Settings::SetRealTime(double frameScale, int frameRate) {
  bool clamped = Clamp(frameScale, 10.0, 200.0);
  // Clamp stands left of the || so that it always runs; the other way round, a clamped frame scale
  // would skip the check of the rate.
  clamped = Clamp(frameRate, 4, 30) || clamped;
  rtFrameScale = frameScale;
  rtFrameRate = frameRate;
  return clamped ? kqParameterClamped : kqNoError;
}

kqStatus Settings::SetRealTimeOverlap(double overlap) {
  const bool clamped = Clamp(overlap, 0.125, 10.0);
  rtOverlap = overlap;
  return clamped ? kqParameterClamped : kqNoError;
}

kqStatus Settings::SetTgSweep(int size, bool secondarySweep, bool newPreamp) {
  Clamp(size, 10, 1024);
  tgSweepSize = size;
  tgSecondarySweep = secondarySweep;
  tgPreamp = newPreamp;
  return kqNoError;
}

kqStatus Settings::SetAudio(AudioSettings& request) {
  // Tested before the clamps so that a rejected request leaves the caller's record untouched.
  if (static_cast<unsigned>(request.demodType) > 4) return kqInvalidParameterErr;
  Clamp(request.centerFreq, minFreq, maxFreq);
  Clamp(request.ifBandwidth, 500.0, 200000.0);
  // The defaults do not survive a round trip through here: a low-pass of 100000 Hz comes back as
  // 12000, and a high-pass of 8000 Hz as 1000.
  Clamp(request.lowPassCutoff, 1000.0, 12000.0);
  Clamp(request.highPassCutoff, 20.0, 1000.0);
  Clamp(request.audioParam, 1.0, 100.0);
  audio = request;
  return kqNoError;
}

double Settings::GetMaxIQBandwidth(int log2Decimation) {
  // Indexed by the exponent, not the decimation itself. Raising kMaxIQDecimationLog2 means
  // extending this table and the bound below, or deeper decimations would fall back to the widest
  // entry, 250 kHz.
  static constexpr double kMaxBandwidth[] = {250000.0, 225000.0, 100000.0, 50000.0,
                                             20000.0,  12000.0,  5000.0,   3000.0};
  if (log2Decimation < 0 || log2Decimation > 7) return kMaxBandwidth[0];
  return kMaxBandwidth[log2Decimation];
}

}  // namespace kq
