// The setters of ZrDeviceState: clamps and stores into the settings records.

#include <algorithm>
#include <cstdint>

#include "instrument/settings/audio_setting_limits.h"
#include "instrument/settings/setting_clamp.h"
#include "zr/core/device/device_state.h"

namespace zr {

namespace {

// Each setter takes a caller's value, limits or checks it where a range applies, writes it to the
// record of its mode and returns a status. ClampedStatus turns the "was changed" flag of the clamp
// helpers into that status. The helpers edit their argument in place, so a setter has to clamp
// before it stores. Setters that can refuse a call test first and write last, which leaves the
// record as it was after an error. The settings of a mode can be set in any order, but sweep list
// steps and I/Q segments must exist, through their count setters, before they can be filled in.
ZrStatus ClampedStatus(bool clamped) { return clamped ? zrSettingClamped : zrNoError; }

constexpr int kMaxSweepListSteps = 1200;
constexpr int kMaxSegments = 250;
constexpr int64_t kMaxSegmentSamples = 520000000;  // capture memory of the segmented units

}  // namespace

// ------------------------------------------------------------------- sweep

ZrStatus ZrDeviceState::SetSweepSpeed(ZrSweepSpeed speed) {
  sweep_.speed = speed;
  return zrNoError;
}

ZrStatus ZrDeviceState::SetSweepScale(ZrScale scale) {
  sweep_.scale = scale;
  return zrNoError;
}

ZrStatus ZrDeviceState::SetSweepWindow(ZrWindowType window) {
  sweep_.window = window;
  return zrNoError;
}

ZrStatus ZrDeviceState::SetSweepSpurReject(ZrBool enabled) {
  sweep_.spurReject = enabled;
  return zrNoError;
}

ZrStatus ZrDeviceState::SetSweepDetector(ZrDetector detector, ZrVideoUnits units) {
  sweep_.detector = detector;
  sweep_.videoUnits = units;
  return zrNoError;
}

// Limits the two ends rather than the centre, so a span that reaches past the device range is cut
// on one side and the centre moves. With centre 12 kHz and span 10 kHz the start of 7 kHz is
// raised to 9 kHz and the stop stays at 17 kHz, which stores centre 13 kHz and span 8 kHz.
ZrStatus ZrDeviceState::SetSweepCenterSpan(double center, double span) {
  double start = center - span / 2.0;
  double stop = center + span / 2.0;
  bool clamped = ClampFrequency(start);
  // The |= runs the second clamp even when the first one already changed a value; a
  // short-circuiting || would leave the stop frequency unlimited.
  clamped |= ClampFrequency(stop);
  sweep_.center = (start + stop) / 2.0;
  sweep_.span = stop - start;
  // A negative span makes start larger than stop, and clamping each end keeps that order, so the
  // sign is still visible here.
  if (sweep_.span < 0.0) {
    sweep_.span = 0.0;
    clamped = true;
  }
  return ClampedStatus(clamped);
}

ZrStatus ZrDeviceState::SetSweepCoupling(double rbw, double vbw, double sweepTime) {
  // The RBW first, so that the VBW is held against the RBW the sweep will
  // use: an RBW of 0 or below would otherwise let any VBW through.
  bool clamped = ClampSetting(rbw, kMinSweepRBW, kMaxSweepRBW);
  // Noted before std::min, because the lowered value no longer shows that the caller asked for
  // more than the RBW.
  clamped |= vbw > rbw;
  double v = std::min(vbw, rbw);
  // The floor follows the RBW just limited: at an RBW of 100 kHz a VBW of 5 Hz is raised to 10 Hz
  // and the status becomes zrSettingClamped.
  if (v < rbw * kMinSweepVBWToRBW) {
    v = rbw * kMinSweepVBWToRBW;
    clamped = true;
  }
  clamped |= ClampSetting(sweepTime, 1e-6, 100.0);
  sweep_.rbw = rbw;
  sweep_.vbw = v;
  sweep_.sweepTime = sweepTime;
  return ClampedStatus(clamped);
}

// --------------------------------------------------------------- real-time

ZrStatus ZrDeviceState::SetRealTimeCenterSpan(double center, double span) {
  bool clamped = ClampSetting(span, 200e3, 160e6);
  clamped |= ClampFrequency(center);
  realTime_.center = center;
  realTime_.span = span;
  return ClampedStatus(clamped);
}

ZrStatus ZrDeviceState::SetRealTimeRBW(double rbw) {
  const bool clamped = ClampSetting(rbw, 1500.0, 1e7);
  realTime_.rbw = rbw;
  return ClampedStatus(clamped);
}

ZrStatus ZrDeviceState::SetRealTimeDetector(ZrDetector detector) {
  realTime_.detector = detector;
  return zrNoError;
}

ZrStatus ZrDeviceState::SetRealTimeWindow(ZrWindowType window) {
  realTime_.window = window;
  return zrNoError;
}

ZrStatus ZrDeviceState::SetRealTimeScale(ZrScale scale, double frameRef, double frameScale) {
  realTime_.scale = scale;
  realTime_.frameRef = frameRef;
  realTime_.frameScale = frameScale;
  return zrNoError;
}

// -------------------------------------------------------------- I/Q stream

ZrStatus ZrDeviceState::SetIQStreamingSampleRate(ZrIQStreamSampleRate rate) {
  // Tested before the store, so a refused call keeps the earlier rate mode.
  if (!HasLTESampleRates()) return zrInvalidConfigurationErr;
  iq_.sampleRateMode = rate;
  return zrNoError;
}

ZrStatus ZrDeviceState::SetIQDataType(ZrDataType type) {
  iq_.dataType = type;
  return zrNoError;
}

ZrStatus ZrDeviceState::SetIQSampleRate(int decimation) {
  iq_.decimation = decimation;
  return zrNoError;
}

ZrStatus ZrDeviceState::SetIQExtTriggerEdge(ZrTriggerEdge edge) {
  iq_.triggerEdge = edge;
  return zrNoError;
}

ZrStatus ZrDeviceState::SetIQCenterFreq(double center) {
  const bool clamped = ClampFrequency(center);
  iq_.center = center;
  return ClampedStatus(clamped);
}

ZrStatus ZrDeviceState::SetIQBandwidth(ZrBool /*softwareFilter*/, double bandwidth) {
  iq_.bandwidth = bandwidth;
  iq_.softwareFilter = zrFalse;
  return zrNoError;
}

ZrStatus ZrDeviceState::SetIQQueueSize(float ms) {
  // The result of the clamp is dropped: a request for 100 ms stores 41.94304 ms and still returns
  // zrNoError.
  ClampSetting(ms, 5.24288f, 41.94304f);
  iq_.queueSizeMs = ms;
  return zrNoError;
}

// -------------------------------------------------------------- sweep list

ZrStatus ZrDeviceState::SetIQSweepListDataType(ZrDataType type) {
  iqSweepList_.dataType = type;
  return zrNoError;
}

ZrStatus ZrDeviceState::SetIQSweepListCorrected(ZrBool corrected) {
  // The record holds the opposite sense of the argument. Comparing with zrFalse makes every other
  // value count as corrected.
  iqSweepList_.uncorrected = corrected == zrFalse;
  return zrNoError;
}

ZrStatus ZrDeviceState::SetIQSweepListSteps(int steps) {
  return ResizeIQSweepList(iqSweepList_.steps, steps, kMaxSweepListSteps) ? zrNoError : zrInvalidParameterErr;
}

ZrStatus ZrDeviceState::GetIQSweepListSteps(int& steps) const {
  steps = static_cast<int>(iqSweepList_.steps.size());
  return zrNoError;
}

ZrStatus ZrDeviceState::SetIQSweepListFreq(int step, double frequency) {
  ZrIQSweepListStep* s = IQSweepListStepAt(iqSweepList_.steps, step);
  // The step is looked up before the frequency is clamped, so a bad index gives the error status
  // and never the clamped one.
  if (s == nullptr) return zrInvalidParameterErr;
  const bool clamped = ClampFrequency(frequency);
  s->frequency = frequency;
  return ClampedStatus(clamped);
}

ZrStatus ZrDeviceState::SetIQSweepListRef(int step, double refLevel) {
  ZrIQSweepListStep* s = IQSweepListStepAt(iqSweepList_.steps, step);
  // The leading :: is needed: inside the class the plain name finds this member, which hides the
  // global function that edits one step.
  return s == nullptr ? zrInvalidParameterErr : ClampedStatus(::SetIQSweepListRef(*s, refLevel));
}

ZrStatus ZrDeviceState::SetIQSweepListAtten(int step, int atten) {
  ZrIQSweepListStep* s = IQSweepListStepAt(iqSweepList_.steps, step);
  return s == nullptr ? zrInvalidParameterErr : ClampedStatus(::SetIQSweepListAtten(*s, atten));
}

ZrStatus ZrDeviceState::SetIQSweepListSampleCount(int step, uint32_t samples) {
  ZrIQSweepListStep* s = IQSweepListStepAt(iqSweepList_.steps, step);
  if (s == nullptr) return zrInvalidParameterErr;
  s->sampleCount = samples;
  return zrNoError;
}

// ------------------------------------------------------------------- audio

ZrStatus ZrDeviceState::SetAudioCenterFreq(double center) {
  const bool clamped = ClampFrequency(center);
  audio_.center = center;
  return ClampedStatus(clamped);
}

ZrStatus ZrDeviceState::SetAudioType(ZrAudioType type) {
  audio_.audioType = type;
  return zrNoError;
}

ZrStatus ZrDeviceState::SetAudioFilters(double ifBandwidth, double lowPass, double highPass) {
  // One call limits all three values in place, and a change to one is enough to report the clamped
  // status.
  const bool clamped = ClampAudioFilters(ifBandwidth, lowPass, highPass);
  audio_.ifBandwidth = ifBandwidth;
  audio_.audioLowPass = lowPass;
  audio_.audioHighPass = highPass;
  return ClampedStatus(clamped);
}

ZrStatus ZrDeviceState::SetAudioFMDeemphasis(double deemphasis) {
  const bool clamped = ClampFMDeemphasis(deemphasis);
  audio_.fmDeemphasis = deemphasis;
  return ClampedStatus(clamped);
}

// ----------------------------------------------------------- segmented I/Q

ZrStatus ZrDeviceState::SetSegIQDataType(ZrDataType type) {
  segIQ_.dataType = type;
  return zrNoError;
}

ZrStatus ZrDeviceState::SetSegIQExtTrigger(ZrTriggerEdge edge) {
  segIQ_.extTriggerEdge = edge;
  return zrNoError;
}

ZrStatus ZrDeviceState::SetSegIQCenterFreq(double center) {
  const bool clamped = ClampFrequency(center);
  segIQ_.center = center;
  return ClampedStatus(clamped);
}

ZrStatus ZrDeviceState::SetSegIQVideoTrigger(double level, ZrTriggerEdge edge) {
  const bool clamped = ClampSetting(level, -100.0, 20.0);
  segIQ_.videoTriggerLevel = level;
  segIQ_.videoTriggerEdge = edge;
  return ClampedStatus(clamped);
}

ZrStatus ZrDeviceState::SetSegIQFMTParams(const ZrSegIQFMTSettings& fmt) {
  // Skips the copy when the caller passes the stored record itself.
  if (&fmt != &segIQ_.fmt) segIQ_.fmt = fmt;
  return zrNoError;
}

ZrStatus ZrDeviceState::SegIQSetSegmentCount(int count) {
  if (count < 1 || count > kMaxSegments) return zrInvalidParameterErr;
  // Segments below the new count keep their settings, those above it are dropped and added ones
  // start value-initialised. The range test above also keeps a negative count from becoming a huge
  // size_t. A resize may move the segments, so references to them must not be held across it.
  segIQ_.segments.resize(static_cast<size_t>(count));
  return zrNoError;
}

ZrStatus ZrDeviceState::SegIQSetSegment(int segment, ZrTriggerType type, int preTrigger,
                                        int captureSize, double timeout) {
  std::vector<ZrSegIQSegment>& segments = segIQ_.segments;
  if (segment < 0 || segment >= static_cast<int>(segments.size())) return zrInvalidParameterErr;
  // Negative sizes would become huge unsigned sample counts in the capture plan.
  if (preTrigger < 0 || captureSize < 0) return zrInvalidParameterErr;

  // In 64 bits: 250 segments of up to 2^32 samples each overflow 32.
  int64_t total = static_cast<int64_t>(preTrigger) + captureSize;
  for (size_t i = 0; i < segments.size(); ++i) {
    // The new sizes of this segment are already in the total, so its old ones are left out. If
    // segment 0 holds 300,000,000 samples and the others 100,000,000, changing it to 400,000,000
    // gives 500,000,000 and is accepted; counting the old size too would refuse it.
    if (static_cast<int>(i) == segment) continue;
    total += static_cast<int64_t>(segments[i].preTrigger) + segments[i].captureSize;
  }
  // A total of exactly 520,000,000 passes. Nothing has been written yet, and the limit also keeps
  // the 32-bit sums below from overflowing.
  if (total > kMaxSegmentSamples) return zrInvalidParameterErr;

  ZrSegIQSegment& s = segments[static_cast<size_t>(segment)];
  // An immediate trigger has no samples before it, so the pre-trigger part is added to the
  // capture: 1000 and 5000 are stored as 0 and 6000. The sum is unchanged, so the total checked
  // above still holds.
  const bool immediate = type == zrTriggerTypeImm;
  s.triggerType = type;
  s.preTrigger = immediate ? 0 : static_cast<uint32_t>(preTrigger);
  s.captureSize = static_cast<uint32_t>(captureSize) + (immediate ? static_cast<uint32_t>(preTrigger) : 0);
  s.timeout = timeout;
  return zrNoError;
}

}  // namespace zr
