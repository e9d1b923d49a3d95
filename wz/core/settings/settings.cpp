/*
 * Turns requested measurement parameters into the fields of a settings record, and fills in the
 * defaults of the two model classes. The Config methods do their rejecting checks before the first
 * store, so a refused request leaves the record as it was; values out of range are then either
 * clamped or, for coded choices, refused. The model classes share nearly all of this and differ in
 * their default numbers and in the bandwidth limit they pass to the common I/Q routine. That
 * routine splits one decimation between the unit and a software stage.
 */
#include "wz/core/settings/settings.h"

#include <algorithm>
#include <initializer_list>

#include "wz/core/settings/iq_bandwidth.h"
#include "wz/core/support/wz_math.h"
#include "instrument/base/numeric.h"
#include "instrument/settings/setting_clamp.h"

namespace wz {
namespace {

constexpr double kMinReferenceLevel = -100.0;  // dBm
constexpr double kMaxReferenceLevel = 20.0;    // dBm
// This is also the lower clamp limit of gain and attenuation steps, so a request below it, such as
// -5, ends up as automatic.
constexpr int32_t kAutomatic = -1;
constexpr int32_t kMaxGain = 3;
constexpr int32_t kMaxAttenStep = 3;
constexpr double kDbPerAttenStep = 10.0;
constexpr double kMaxAttenuation = 30.0;  // dB

// Serves both as the smallest accepted span and as the span ConfigIQCenter sets, so changing it
// moves both.
constexpr double kMinSpan = 20.0;        // Hz
constexpr double kMinFrequency = 9e3;    // Hz
constexpr double kMaxFrequency = 6.4e9;  // Hz

constexpr double kDefaultIQBandwidth = 20e6;  // Hz, at decimation 1

constexpr double kMinRbw = 0.602006912;  // Hz, accepted and raised to kRbwFloor
constexpr double kMaxFilterBandwidth = 10.1e6;  // Hz, RBW and VBW
constexpr double kRbwFloor = 1000.0;      // Hz
constexpr double kMinSweepTime = 1e-5;    // s
constexpr double kMaxSweepTime = 1.0;     // s
constexpr uint32_t kMaxRbwShape = 2;
constexpr uint32_t kMaxDetector = 1;
constexpr uint32_t kMaxScale = 3;
constexpr uint32_t kMaxVideoUnits = 3;

constexpr double kMinFrameScale = 10.0;   // dB
constexpr double kMaxFrameScale = 200.0;  // dB
constexpr int32_t kMinFrameRate = 4;
constexpr int32_t kMaxFrameRate = 30;
constexpr double kMinOverlap = 0.5;
constexpr double kMaxOverlap = 10.0;

constexpr int32_t kMaxIQDecimation = 8192;
constexpr int32_t kHardwareExponents = 7;  // the unit decimates by up to 2^7 itself

// The FM type whose carrier is tuned a little off, which the demodulator
// handles as its plain FM type.
constexpr int32_t kOffsetFmType = 4;
constexpr int32_t kFmType = 3;
constexpr double kOffsetFmShift = 520.0;  // Hz

constexpr int32_t kMinTgPoints = 10;
constexpr int32_t kMaxTgPoints = 1024;

// Range checks and std::clamp can't stop a NaN, because every ordered comparison with it is false;
// it would be stored as it came. Hence this test runs before them. Float arguments widen to double
// without loss.
bool AllFinite(std::initializer_list<double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return instrument::IsFinite(v); });
}

}  // namespace

wzStatus Settings::ConfigRefLevel(double reference) {
  if (!AllFinite({reference})) return wzInvalidParameterErr;
  referenceLevel = std::clamp(reference, kMinReferenceLevel, kMaxReferenceLevel);
  return wzNoError;
}

wzStatus Settings::ConfigGainAtten(int32_t newGain, int32_t atten) {
  // Both clamps are evaluated into named flags before the || below; written inside that
  // expression, a clamped gain would short-circuit and leave the attenuation unclamped.
  const bool gainClamped = instrument::ClampSetting(newGain, kAutomatic, kMaxGain);
  const bool attenClamped = instrument::ClampSetting(atten, kAutomatic, kMaxAttenStep);
  gain = newGain;
  // Automatic is tested first because scaling it would give -10 dB instead of the -1 marker. A
  // step of 2 becomes 20 dB; a request of 5 is clamped to 3, becomes 30 dB and reports
  // wzAdjustedParameter.
  attenuation = atten == kAutomatic ? -1.0 : atten * kDbPerAttenStep;
  return gainClamped || attenClamped ? wzAdjustedParameter : wzNoError;
}

wzStatus Settings::ConfigLevel(double reference, double newAttenuation) {
  if (!AllFinite({reference, newAttenuation})) return wzInvalidParameterErr;
  referenceLevel = std::clamp(reference, kMinReferenceLevel, kMaxReferenceLevel);
  const bool clamped = instrument::ClampSetting(newAttenuation, -1.0, kMaxAttenuation);
  attenuation = newAttenuation;
  return clamped ? wzAdjustedParameter : wzNoError;
}

wzStatus Settings::ConfigGain(int32_t newGain) {
  gain = std::clamp(newGain, kAutomatic, kMaxGain);
  return wzNoError;
}

wzStatus Settings::ConfigCenterSpan(double newCenter, double newSpan) {
  if (!AllFinite({newCenter, newSpan})) return wzInvalidParameterErr;
  if (newSpan < kMinSpan) return wzInvalidSpanErr;
  // The edges are worked out in locals so that centre, span, start and stop change together or not
  // at all. The limits themselves are allowed: centre 9010 Hz with span 20 Hz starts at exactly 9
  // kHz and passes.
  const double newStart = newCenter - newSpan / 2.0;
  const double newStop = newCenter + newSpan / 2.0;
  if (newStart < kMinFrequency || newStop > kMaxFrequency) return wzFrequencyRangeErr;
  center = newCenter;
  span = newSpan;
  start = newStart;
  stop = newStop;
  return wzNoError;
}

// Overwrites the span, start and stop of an earlier sweep setup as well. Half the span must fit
// inside the frequency limits, so the lowest accepted centre is 9010 Hz.
wzStatus Settings::ConfigIQCenter(double newCenter) { return ConfigCenterSpan(newCenter, kMinSpan); }

wzStatus Settings::ConfigSweepCoupling(double newRbw, double newVbw, double newSweepTime,
                                       uint32_t newShape, uint32_t newRejection) {
  if (!AllFinite({newRbw, newVbw, newSweepTime})) return wzInvalidParameterErr;
  if (newRbw < kMinRbw || newRbw > kMaxFilterBandwidth) return wzInvalidBandwidthErr;
  if (newRejection > 1) return wzInvalidParameterErr;
  if (newShape > kMaxRbwShape) return wzInvalidBandwidthTypeErr;
  newRbw = std::max(newRbw, kRbwFloor);
  newVbw = std::clamp(newVbw, kRbwFloor, kMaxFilterBandwidth);
  sweepTime = std::clamp(newSweepTime, kMinSweepTime, kMaxSweepTime);
  rbw = newRbw;
  // Compares values already raised to the floor. With RBW 500 and VBW 2000 the RBW becomes 1000,
  // the VBW is lowered to 1000 and the call reports an adjustment; with both at 500 both become
  // 1000 and it returns wzNoError.
  vbw = std::min(newRbw, newVbw);
  rbwShape = static_cast<int32_t>(newShape);
  rejection = newRejection == 1;
  return newVbw > newRbw ? wzAdjustedParameter : wzNoError;
}

wzStatus Settings::ConfigAcquisition(uint32_t newDetector, uint32_t scale) {
  if (newDetector > kMaxDetector) return wzInvalidDetectorErr;
  if (scale > kMaxScale) return wzInvalidScaleErr;
  detector = static_cast<int32_t>(newDetector);
  // One code carries two independent choices: scale 3, for example, gives linear results without
  // correction.
  logScale = scale == 0 || scale == 2;
  uncorrected = scale == 2 || scale == 3;
  return wzNoError;
}

wzStatus Settings::ConfigProcUnits(uint32_t units) {
  if (units > kMaxVideoUnits) return wzInvalidVideoUnitsErr;
  videoUnits = static_cast<int32_t>(units);
  return wzNoError;
}

wzStatus Settings::ConfigRealTime(double frameScale, int32_t frameRate) {
  if (!AllFinite({frameScale})) return wzInvalidParameterErr;
  const bool scaleClamped = instrument::ClampSetting(frameScale, kMinFrameScale, kMaxFrameScale);
  const bool rateClamped = instrument::ClampSetting(frameRate, kMinFrameRate, kMaxFrameRate);
  realTimeFrameScale = frameScale;
  realTimeFrameRate = frameRate;
  return scaleClamped || rateClamped ? wzAdjustedParameter : wzNoError;
}

wzStatus Settings::ConfigRealTimeOverlap(double overlap) {
  if (!AllFinite({overlap})) return wzInvalidParameterErr;
  const bool clamped = instrument::ClampSetting(overlap, kMinOverlap, kMaxOverlap);
  realTimeOverlap = overlap;
  return clamped ? wzAdjustedParameter : wzNoError;
}

wzStatus Settings::ConfigIQDataType(int32_t type) {
  // The cast turns a negative type into a large unsigned number, so one comparison rejects both
  // ends.
  if (static_cast<uint32_t>(type) > 1) return wzInvalidParameterErr;
  iqDataType = type;
  return wzNoError;
}

wzStatus Settings::ConfigDemod(int32_t type, double frequency, float ifBandwidth, float lowPass,
                               float highPass, float deemphasis) {
  if (!AllFinite({frequency, ifBandwidth, lowPass, highPass, deemphasis})) {
    return wzInvalidParameterErr;
  }
  // The record keeps the translated pair: type 4 at 97.1 MHz is stored as type 3 at 97.10052 MHz.
  // Passing the stored values back in therefore doesn't shift the frequency again.
  if (type == kOffsetFmType) {
    type = kFmType;
    frequency += kOffsetFmShift;
  }
  audio.modulationType = type;
  audio.centerFrequency = frequency;
  audio.ifBandwidth = ifBandwidth;
  audio.lowPassCutoff = lowPass;
  audio.highPassCutoff = highPass;
  audio.deemphasis = deemphasis;
  return wzNoError;
}

wzStatus Settings::ConfigTgSweep(int32_t size, bool flagA, bool flagB) {
  tgSweepSize = std::clamp(size, kMinTgPoints, kMaxTgPoints);
  // With flagB clear, flagA has no effect.
  tgSecondPass = flagA && flagB;
  tgWideBlend = flagB;
  return wzNoError;
}

wzStatus Settings::ConfigIQForModel(int32_t decimation, double bandwidth, bool wide) {
  if (!AllFinite({bandwidth})) return wzInvalidParameterErr;
  // IsPow2 also refuses zero and negative numbers, so Log2 below gets a positive value and the
  // exponent stays within 0..13.
  if (decimation > kMaxIQDecimation || !IsPow2(decimation)) return wzInvalidParameterErr;
  const int32_t e = Log2(decimation);
  iqDecimationExponent = e;
  iqBandwidth = bandwidth;

  // For decimation 1024 the exponent is 10: the unit takes 7 and the software stage 3, and 128 x 8
  // gives 1024 again.
  const int32_t first = std::min(e, kHardwareExponents);
  iqFirstStageExponent = first;
  iqFirstStageBandwidth =
      std::clamp(bandwidth, GetMinIQBW(first), GetMaxIQBW(first, wide));

  const double lowest = GetMinIQBW(e);
  const double widest = GetMaxIQBW(e, wide);
  iqSecondStage = e > kHardwareExponents;
  if (iqSecondStage) {
    iqSecondStageExponent = e - kHardwareExponents;
    iqSecondStageBandwidth = std::clamp(bandwidth, lowest, widest);
  } else {
    iqSecondStageExponent = 0;
    iqSecondStageBandwidth = lowest;
  }

  // The status compares the request with the limits of the whole decimation. With a second stage,
  // the first stage may clamp to its own limits without this being reported.
  if (bandwidth < lowest) return wzClampedToLowerLimit;
  if (bandwidth > widest) return wzClampedToUpperLimit;
  return wzNoError;
}

// Stores directly, without the Config checks, so the numbers passed in must already lie within
// their limits.
void Settings::LoadCommonDefaults(double newCenter, double newSpan, double newRbw) {
  center = newCenter;
  span = newSpan;
  start = newCenter - newSpan / 2.0;
  stop = newCenter + newSpan / 2.0;
  referenceLevel = 0.0;
  attenuation = -1.0;
  gain = kAutomatic;
  rbw = newRbw;
  vbw = newRbw;
  sweepTime = 0.001;
  rbwShape = 0;
  rejection = false;
  videoUnits = 2;
  detector = 0;
  logScale = true;
  uncorrected = false;
  realTimeFrameScale = 100.0;
  realTimeFrameRate = 30;
  realTimeOverlap = 0.5;
}

// The stream's stages are set as ConfigIQ sets them for the default
// decimation and bandwidth: left at zero, a stream started on the defaults
// would filter to a band of no width.
void Settings50A::LoadDefault() {
  LoadCommonDefaults(900e6, 20e6, 10e3);
  Settings50A::ConfigIQ(1, kDefaultIQBandwidth);
}

wzStatus Settings50A::ConfigIQ(int32_t decimation, double bandwidth) {
  return ConfigIQForModel(decimation, bandwidth, false);
}

// Differs from the model's defaults in fixing the attenuation at 0 dB rather than automatic and in
// using video units 0. Start and stop are written out and must stay centre minus and plus half the
// span. The previous values aren't saved here.
void Settings50A::PrepSelfCal() {
  center = 900e6;
  span = 20e6;
  start = 890e6;
  stop = 910e6;
  referenceLevel = 0.0;
  attenuation = 0.0;
  gain = kAutomatic;
  rbw = 10e3;
  vbw = 10e3;
  sweepTime = 0.001;
  rbwShape = 0;
  rejection = false;
  videoUnits = 0;
  detector = 0;
  logScale = true;
  uncorrected = false;
  realTimeFrameScale = 100.0;
  realTimeFrameRate = 30;
  realTimeOverlap = 0.5;
}

void Settings50C::LoadDefault() {
  LoadCommonDefaults(3e9, 2e9, 30e3);
  // The qualified name fixes the call to this class without virtual dispatch, which suits its use
  // from the constructor.
  Settings50C::ConfigIQ(1, kDefaultIQBandwidth);
  tgSweepSize = 250;
  tgSecondPass = true;
  tgWideBlend = true;
}

wzStatus Settings50C::ConfigIQ(int32_t decimation, double bandwidth) {
  return ConfigIQForModel(decimation, bandwidth, true);
}

}  // namespace wz
