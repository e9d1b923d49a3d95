// The setters of DeviceState that are zr's own (the shared ones are in
// instrument/settings/mode_settings.h): clamps and stores into the settings records.

#include <algorithm>
#include <cstdint>

#include "instrument/settings/setting_clamp.h"
#include "zr/core/device/zr_device_state.h"

namespace zr {

namespace {

constexpr int kMaxSegments = 250;
constexpr int64_t kMaxSegmentSamples = 520000000;  // capture memory of the segmented units

}  // namespace

// ------------------------------------------------------------------- sweep

ZrStatus DeviceState::SetSweepSpeed(ZrSweepSpeed speed) { return Stored(sweep_.speed, speed); }

ZrStatus DeviceState::SetSweepSpurReject(ZrBool enabled) { return Stored(sweep_.spurReject, enabled); }

ZrStatus DeviceState::SetSweepCenterSpan(double center, double span) {
  double start = center - span / 2.0;
  double stop = center + span / 2.0;
  bool clamped = ClampFrequency(start);
  clamped |= ClampFrequency(stop);
  sweep_.center = (start + stop) / 2.0;
  sweep_.span = stop - start;
  if (sweep_.span < 0.0) {
    sweep_.span = 0.0;
    clamped = true;
  }
  return Clamped(clamped);
}

ZrStatus DeviceState::SetSweepCoupling(double rbw, double vbw, double sweepTime) {
  // The RBW first, so that the VBW is held against the RBW the sweep will
  // use: an RBW of 0 or below would otherwise let any VBW through.
  bool clamped = instrument::ClampSetting(rbw, kMinSweepRBW, kMaxSweepRBW);
  clamped |= vbw > rbw;
  double v = std::min(vbw, rbw);
  if (v < rbw * kMinSweepVBWToRBW) {
    v = rbw * kMinSweepVBWToRBW;
    clamped = true;
  }
  clamped |= instrument::ClampSetting(sweepTime, 1e-6, 100.0);
  sweep_.rbw = rbw;
  sweep_.vbw = v;
  sweep_.sweepTime = sweepTime;
  return Clamped(clamped);
}

// -------------------------------------------------------------- I/Q stream

ZrStatus DeviceState::SetIQStreamingSampleRate(ZrIQStreamSampleRate rate) {
  if (!HasLTESampleRates()) return zrInvalidConfigurationErr;
  iq_.sampleRateMode = rate;
  return zrNoError;
}

ZrStatus DeviceState::SetIQBandwidth(ZrBool /*softwareFilter*/, double bandwidth) {
  iq_.softwareFilter = zrFalse;
  return Stored(iq_.bandwidth, bandwidth);
}

ZrStatus DeviceState::SetIQQueueSize(float ms) {
  instrument::ClampSetting(ms, 5.24288f, 41.94304f);
  iq_.queueSizeMs = ms;
  return zrNoError;
}

// ----------------------------------------------------------- segmented I/Q

ZrStatus DeviceState::SetSegIQDataType(ZrDataType type) { return Stored(segIQ_.dataType, type); }

ZrStatus DeviceState::SetSegIQExtTrigger(ZrTriggerEdge edge) { return Stored(segIQ_.extTriggerEdge, edge); }

ZrStatus DeviceState::SetSegIQCenterFreq(double center) { return ClampedFrequency(segIQ_.center, center); }

ZrStatus DeviceState::SetSegIQVideoTrigger(double level, ZrTriggerEdge edge) {
  const bool clamped = instrument::ClampSetting(level, -100.0, 20.0);
  segIQ_.videoTriggerLevel = level;
  segIQ_.videoTriggerEdge = edge;
  return Clamped(clamped);
}

ZrStatus DeviceState::SetSegIQFMTParams(const SegIQFMTSettings& fmt) {
  if (&fmt != &segIQ_.fmt) segIQ_.fmt = fmt;
  return zrNoError;
}

ZrStatus DeviceState::SegIQSetSegmentCount(int count) {
  if (count < 1 || count > kMaxSegments) return zrInvalidParameterErr;
  segIQ_.segments.resize(static_cast<size_t>(count));
  return zrNoError;
}

ZrStatus DeviceState::SegIQSetSegment(int segment, ZrTriggerType type, int preTrigger,
                                      int captureSize, double timeout) {
  std::vector<SegIQSegment>& segments = segIQ_.segments;
  if (segment < 0 || segment >= static_cast<int>(segments.size())) return zrInvalidParameterErr;
  // Negative sizes would become huge unsigned sample counts in the capture plan.
  if (preTrigger < 0 || captureSize < 0) return zrInvalidParameterErr;

  // In 64 bits: 250 segments of up to 2^32 samples each overflow 32.
  int64_t total = static_cast<int64_t>(preTrigger) + captureSize;
  for (size_t i = 0; i < segments.size(); ++i) {
    if (static_cast<int>(i) == segment) continue;
    total += static_cast<int64_t>(segments[i].preTrigger) + segments[i].captureSize;
  }
  if (total > kMaxSegmentSamples) return zrInvalidParameterErr;

  SegIQSegment& s = segments[static_cast<size_t>(segment)];
  const bool immediate = type == zrTriggerTypeImm;
  s.triggerType = type;
  s.preTrigger = immediate ? 0 : static_cast<uint32_t>(preTrigger);
  s.captureSize = static_cast<uint32_t>(captureSize) + (immediate ? static_cast<uint32_t>(preTrigger) : 0);
  s.timeout = timeout;
  return zrNoError;
}

}  // namespace zr
