// The setters of YqDeviceSettings: clamps and stores into the records.

#include "yq/core/settings/yq_device_settings.h"

#include <algorithm>

#include "instrument/settings/audio_setting_limits.h"
#include "instrument/settings/setting_clamp.h"

namespace yq {

namespace {

// Shared ending of the clamping setters: they collect whether a value was moved and turn that into
// yqSettingClamped or yqNoError. Either way the value has been stored, so yqSettingClamped is not
// a refusal.
YqStatus ClampedStatus(bool clamped) { return clamped ? yqSettingClamped : yqNoError; }

// Every frequency setting is held within the front end's range.
bool ClampFrequency(double& frequency) {
  // Rewrites the argument in place and returns true when it had to move, so callers clamp first
  // and store the same variable afterwards. 20 GHz becomes 15 GHz and returns true; 1 GHz stays
  // and returns false.
  return ClampSetting(frequency, kMinFreq, kMaxFreq);
}

constexpr double kMinSweepBandwidth = 100.0;  // Hz, RBW and VBW
constexpr double kMaxSweepBandwidth = 1e7;
// This ratio only bites at wide RBWs: at 1 MHz it gives 100 Hz, the same as kMinSweepBandwidth,
// and at 10 MHz it raises the lowest VBW to 1 kHz.
constexpr double kMaxVBWRatio = 10000.0;      // the VBW stays above RBW / this
constexpr double kMinSweepTime = 1e-6;        // s
constexpr double kMaxSweepTime = 100.0;

// Bounds of the real-time span, 200 kHz to 40 MHz; the default span in the settings record sits at
// the upper one.
constexpr double kMinRealTimeSpan = 200000.0;  // Hz
constexpr double kMaxRealTimeSpan = 4e7;
constexpr double kMinRealTimeRBW = 2000.0;     // Hz
constexpr double kMaxRealTimeRBW = 1e6;

constexpr int kMinIQQueue = 2;
constexpr int kMaxIQQueue = 16;

// One LO channel of 3.84 MHz up to 5000 of them (19.2 GHz). The range lies above that of the
// centre frequencies, so ClampFrequency would not do for this LO.
constexpr double kMinFullBandLO = 3.84e6;  // Hz
constexpr double kMaxFullBandLO = 1.92e10;

}  // namespace

// ------------------------------------------------------------------- sweep

YqStatus YqDeviceSettings::SetSweepStartStop(double start, double stop) {
  // The order is judged on the values as given: a range wholly beyond the
  // unit's collapses onto its end and is stored, clamped.
  if (start >= stop) return yqInvalidParameterErr;
  // Clamping can make both ends equal: 1 Hz to 5 kHz is stored as 9 kHz to 9 kHz. Readers of the
  // record must not count on a stop above the start.
  bool clamped = ClampFrequency(start);
  // The |= evaluates the clamp whatever the flag already holds; a short-circuiting || would leave
  // stop unclamped once start had moved.
  clamped |= ClampFrequency(stop);
  sweep_.startFreq = start;
  sweep_.stopFreq = stop;
  return ClampedStatus(clamped);
}

// The order of the clamps matters: the RBW is settled first because the limits of the VBW are
// computed from it.
YqStatus YqDeviceSettings::SetSweepCoupling(double rbw, double vbw, double sweepTime) {
  bool clamped = ClampSetting(rbw, kMinSweepBandwidth, kMaxSweepBandwidth);
  clamped |= ClampSetting(vbw, kMinSweepBandwidth, kMaxSweepBandwidth);
  // Holds the VBW between RBW / 10000 and the RBW itself. An RBW of 10 kHz with a VBW of 30 kHz
  // stores 10 kHz for both and reports a clamp. As the RBW is at least 100 Hz by now, this step
  // cannot push the VBW below 100 Hz again.
  clamped |= ClampSetting(vbw, rbw / kMaxVBWRatio, rbw);
  clamped |= ClampSetting(sweepTime, kMinSweepTime, kMaxSweepTime);
  sweep_.rbw = rbw;
  sweep_.vbw = vbw;
  sweep_.sweepTime = sweepTime;
  return ClampedStatus(clamped);
}

YqStatus YqDeviceSettings::SetSweepDetector(YqDetector detector, YqVideoUnits units) {
  sweep_.detector = detector;
  sweep_.videoUnits = units;
  return yqNoError;
}

YqStatus YqDeviceSettings::SetSweepScale(YqScale scale) {
  sweep_.scale = scale;
  return yqNoError;
}

YqStatus YqDeviceSettings::SetSweepWindow(YqWindowType window) {
  sweep_.window = window;
  return yqNoError;
}

// Copies the pairs, so the caller's arrays are not needed after the call. Both arrays must hold
// `count` entries, and the count must be positive because it is converted to an unsigned size. A
// new list replaces the old one entirely.
YqStatus YqDeviceSettings::SetSweepGPIOSwitching(const double* freqs, const uint8_t* masks, int count) {
  std::vector<GPIOSweepStep> steps(static_cast<size_t>(count));
  for (size_t i = 0; i < steps.size(); ++i) steps[i] = {freqs[i], masks[i]};
  // GPIOSweepStep compares by frequency alone, and the stable sort keeps entries of equal
  // frequency in the order the caller gave them.
  std::stable_sort(steps.begin(), steps.end());
  gpioSweep_ = std::move(steps);
  return yqNoError;
}

YqStatus YqDeviceSettings::SetSweepGPIOSwitchingDisabled() {
  gpioSweep_.clear();
  return yqNoError;
}

// --------------------------------------------------------------- real time

YqStatus YqDeviceSettings::SetRealTimeCenterSpan(double center, double span) {
  // Span and centre are clamped independently of each other: 20 GHz with a 50 MHz span is stored
  // as 15 GHz with 40 MHz. The band edges are not checked here.
  bool clamped = ClampSetting(span, kMinRealTimeSpan, kMaxRealTimeSpan);
  clamped |= ClampFrequency(center);
  realTime_.centerFreq = center;
  realTime_.span = span;
  return ClampedStatus(clamped);
}

YqStatus YqDeviceSettings::SetRealTimeRBW(double rbw) {
  const bool clamped = ClampSetting(rbw, kMinRealTimeRBW, kMaxRealTimeRBW);
  realTime_.rbw = rbw;
  return ClampedStatus(clamped);
}

YqStatus YqDeviceSettings::SetRealTimeDetector(YqDetector detector) {
  realTime_.detector = detector;
  return yqNoError;
}

// Level and range are stored as given, without bounds, so this setter never reports a clamp.
YqStatus YqDeviceSettings::SetRealTimeScale(YqScale scale, double refLevel, double range) {
  realTime_.scale = scale;
  realTime_.refLevel = refLevel;
  realTime_.range = range;
  return yqNoError;
}

YqStatus YqDeviceSettings::SetRealTimeWindow(YqWindowType window) {
  realTime_.window = window;
  return yqNoError;
}

// --------------------------------------------------------------- I/Q stream

YqStatus YqDeviceSettings::SetIQDataType(YqDataType type) {
  iq_.dataType = type;
  return yqNoError;
}

YqStatus YqDeviceSettings::SetIQCenterFreq(double center) {
  const bool clamped = ClampFrequency(center);
  iq_.centerFreq = center;
  return ClampedStatus(clamped);
}

// Takes the divisor of the 61.44 MS/s stream, not a rate: 4 stands for 15.36 MS/s. It is stored
// unchecked, relying on the export to admit only powers of two from 1 to 8192.
YqStatus YqDeviceSettings::SetIQSampleRate(int decimation) {
  iq_.decimation = decimation;
  return yqNoError;
}

// The request is accepted with yqNoError even when it asks for the filter, so a caller cannot tell
// from the status that it stays off.
YqStatus YqDeviceSettings::SetIQSoftwareFilter(YqBool /*enabled*/) {
  iq_.softwareFilter = false;
  return yqNoError;
}

// Keeps the bandwidth as requested; the one in force is a separate field, actualBandwidth, which
// the I/Q plan writes.
YqStatus YqDeviceSettings::SetIQBandwidth(double bandwidth) {
  iq_.bandwidth = bandwidth;
  return yqNoError;
}

YqStatus YqDeviceSettings::SetIQExtTriggerEdge(YqTriggerEdge edge) {
  iq_.extTriggerEdge = edge;
  return yqNoError;
}

YqStatus YqDeviceSettings::SetIQQueueSize(int size) {
  // A size of 1 becomes 2 and a size of 40 becomes 16, both reported as clamped.
  const bool clamped = ClampSetting(size, kMinIQQueue, kMaxIQQueue);
  iq_.queueSize = size;
  return ClampedStatus(clamped);
}

// ---------------------------------------------------------- I/Q sweep list

YqStatus YqDeviceSettings::SetIQSweepListDataType(YqDataType type) {
  sweepList_.dataType = type;
  return yqNoError;
}

YqStatus YqDeviceSettings::SetIQSweepListCorrected(YqBool corrected) {
  // The record holds the opposite sense of the argument, and any value other than yqTrue counts as
  // uncorrected.
  sweepList_.uncorrected = corrected != yqTrue;
  return yqNoError;
}

// Unlike the continuous settings, a step count the list cannot take is refused rather than
// clamped.
YqStatus YqDeviceSettings::SetIQSweepListSteps(int steps) {
  return ResizeIQSweepList(sweepList_.steps, steps, kMaxSweepListSteps) ? yqNoError : yqInvalidParameterErr;
}

YqStatus YqDeviceSettings::GetIQSweepListSteps(int& steps) const {
  steps = static_cast<int>(sweepList_.steps.size());
  return yqNoError;
}

// The step is looked up before the frequency is clamped, so a step that does not exist is refused
// and never reported as a clamp. The pointer leads into the steps vector and must not be kept
// across a resize.
YqStatus YqDeviceSettings::SetIQSweepListFreq(int step, double freq) {
  YqIQSweepListStep* s = IQSweepListStepAt(sweepList_.steps, step);
  if (s == nullptr) return yqInvalidParameterErr;
  const bool clamped = ClampFrequency(freq);
  s->frequency = freq;
  return ClampedStatus(clamped);
}

YqStatus YqDeviceSettings::SetIQSweepListRef(int step, double refLevel) {
  YqIQSweepListStep* s = IQSweepListStepAt(sweepList_.steps, step);
  // The leading :: picks the free function; without it the name would find this member, which
  // hides the free one inside the class.
  return s == nullptr ? yqInvalidParameterErr : ClampedStatus(::SetIQSweepListRef(*s, refLevel));
}

YqStatus YqDeviceSettings::SetIQSweepListAtten(int step, int atten) {
  YqIQSweepListStep* s = IQSweepListStepAt(sweepList_.steps, step);
  return s == nullptr ? yqInvalidParameterErr : ClampedStatus(::SetIQSweepListAtten(*s, atten));
}

YqStatus YqDeviceSettings::SetIQSweepListSampleCount(int step, uint32_t samples) {
  YqIQSweepListStep* s = IQSweepListStepAt(sweepList_.steps, step);
  if (s == nullptr) return yqInvalidParameterErr;
  s->sampleCount = samples;
  return yqNoError;
}

// ------------------------------------------------------------------- audio

YqStatus YqDeviceSettings::SetAudioCenterFreq(double center) {
  const bool clamped = ClampFrequency(center);
  audio_.centerFreq = center;
  return ClampedStatus(clamped);
}

YqStatus YqDeviceSettings::SetAudioType(YqAudioType type) {
  audio_.audioType = type;
  return yqNoError;
}

YqStatus YqDeviceSettings::SetAudioFilters(double ifBandwidth, double lowPass, double highPass) {
  // The three filter values go through one call that adjusts them in place, and a single status
  // covers them all: the caller learns that something moved, but not which value.
  const bool clamped = ClampAudioFilters(ifBandwidth, lowPass, highPass);
  audio_.ifBandwidth = ifBandwidth;
  audio_.lowPassFreq = lowPass;
  audio_.highPassFreq = highPass;
  return ClampedStatus(clamped);
}

YqStatus YqDeviceSettings::SetAudioFMDeemphasis(double microseconds) {
  const bool clamped = ClampFMDeemphasis(microseconds);
  audio_.fmDeemphasis = microseconds;
  return ClampedStatus(clamped);
}

YqStatus YqDeviceSettings::SetIQFullBandLO(double frequency) {
  // The result of the clamp is dropped on purpose of the contract in the header: 1 MHz is stored
  // as 3.84 MHz and still returns yqNoError.
  ClampSetting(frequency, kMinFullBandLO, kMaxFullBandLO);
  fullBandLO_ = frequency;
  return yqNoError;
}

}  // namespace yq
