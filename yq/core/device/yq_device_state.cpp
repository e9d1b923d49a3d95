// The setters of DeviceState that are yq's own (the shared ones are in
// instrument/settings/mode_settings.h): clamps and stores into the records.

#include "yq/core/device/yq_device_state.h"

#include <algorithm>

#include "instrument/settings/setting_clamp.h"

namespace yq {

namespace {

constexpr double kMinSweepBandwidth = 100.0;  // Hz, RBW and VBW
constexpr double kMaxSweepBandwidth = 1e7;
constexpr double kMaxVBWRatio = 10000.0;      // the VBW stays above RBW / this
constexpr double kMinSweepTime = 1e-6;        // s
constexpr double kMaxSweepTime = 100.0;

constexpr int kMinIQQueue = 2;
constexpr int kMaxIQQueue = 16;

constexpr double kMinFullBandLO = 3.84e6;  // Hz
constexpr double kMaxFullBandLO = 1.92e10;

}  // namespace

// ------------------------------------------------------------------- sweep

YqStatus DeviceState::SetSweepStartStop(double start, double stop) {
  // The order is judged on the values as given: a range wholly beyond the
  // unit's collapses onto its end and is stored, clamped.
  if (start >= stop) return yqInvalidParameterErr;
  bool clamped = ClampFrequency(start);
  clamped |= ClampFrequency(stop);
  sweep_.startFreq = start;
  sweep_.stopFreq = stop;
  return Clamped(clamped);
}

YqStatus DeviceState::SetSweepCoupling(double rbw, double vbw, double sweepTime) {
  bool clamped = instrument::ClampSetting(rbw, kMinSweepBandwidth, kMaxSweepBandwidth);
  clamped |= instrument::ClampSetting(vbw, kMinSweepBandwidth, kMaxSweepBandwidth);
  clamped |= instrument::ClampSetting(vbw, rbw / kMaxVBWRatio, rbw);
  clamped |= instrument::ClampSetting(sweepTime, kMinSweepTime, kMaxSweepTime);
  sweep_.rbw = rbw;
  sweep_.vbw = vbw;
  sweep_.sweepTime = sweepTime;
  return Clamped(clamped);
}

YqStatus DeviceState::SetSweepGPIOSwitching(const double* freqs, const uint8_t* masks, int count) {
  std::vector<GPIOSweepStep> steps(static_cast<size_t>(count));
  for (size_t i = 0; i < steps.size(); ++i) steps[i] = {freqs[i], masks[i]};
  std::stable_sort(steps.begin(), steps.end());
  gpioSweep_ = std::move(steps);
  return yqNoError;
}

YqStatus DeviceState::SetSweepGPIOSwitchingDisabled() {
  gpioSweep_.clear();
  return yqNoError;
}

// --------------------------------------------------------------- I/Q stream

YqStatus DeviceState::SetIQSoftwareFilter(YqBool /*enabled*/) { return Stored(iq_.softwareFilter, false); }

YqStatus DeviceState::SetIQBandwidth(double bandwidth) { return Stored(iq_.bandwidth, bandwidth); }

YqStatus DeviceState::SetIQQueueSize(int size) {
  const bool clamped = instrument::ClampSetting(size, kMinIQQueue, kMaxIQQueue);
  iq_.queueSize = size;
  return Clamped(clamped);
}

// ---------------------------------------------------------- full-band I/Q

YqStatus DeviceState::SetIQFullBandLO(double frequency) {
  instrument::ClampSetting(frequency, kMinFullBandLO, kMaxFullBandLO);
  return Stored(fullBandLO_, frequency);
}

}  // namespace yq
