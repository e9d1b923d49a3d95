/*
 * Demodulates one capture twice, first as frequency and then as amplitude, and reduces each to
 * peaks, an RMS value and a modulation rate. The phase steps between samples give frequency in Hz
 * and, through their mean, the carrier; the magnitudes, scaled to a mean of 1, give the AM depth.
 * Both passes use the same buffer, so the FM results are stored before the magnitudes overwrite
 * it. Power is taken last, straight from the raw samples.
 */
#include "panel/core/meas_receiver.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "panel/core/my_fft.h"

namespace panel {

namespace {

constexpr int kSettle = 16384;  // values skipped while the filters settle
// LowPassAudioData leaves the first kTaps + 1 = 256 values unfiltered, well inside the kSettle
// values that Analyse skips.
constexpr int kTaps = 255;

struct Statistics {
  double peakHigh;
  double peakLow;
  double rms;
  double rate;
};

// Peaks, RMS and the rate of upward zero crossings (armed below `arm`) over
// the settled values.
Statistics Analyse(const std::vector<double>& x, double arm, double rate) {
  Statistics s{-1e9, 1e9, 0.0, 0.0};
  double squares = 0.0;
  bool armed = false;
  double first = 0.0;
  double last = 0.0;
  int count = -1;
  for (int i = kSettle; i < kMeasRcvrSamples; ++i) {
    const double v = x[static_cast<std::size_t>(i)];
    s.peakHigh = std::max(s.peakHigh, v);
    s.peakLow = std::min(s.peakLow, v);
    squares += v * v;
    if (!armed) {
      armed = v < arm;
    } else if (v >= 0.0) {
      const double before = x[static_cast<std::size_t>(i) - 1];
      // The value before is negative here, so the straight line between both samples meets zero
      // within the step: -1 followed by 3 crosses 0.25 of a sample after i - 1.
      const double at = i - 1 + before / (before - v);
      if (count < 0) {
        first = at;
      }
      last = at;
      ++count;
      armed = false;
    }
  }
  s.rms = std::sqrt(squares / (kMeasRcvrSamples - kSettle));
  // count starts at -1 and so ends as the number of whole periods between first and last; with
  // fewer than two crossings the rate stays 0.
  if (count > 0) s.rate = rate / ((last - first) / count);
  return s;
}

}  // namespace

void FillMeasRcvrStruct(MEAS_RCVR_STRUCT* m, int decimation, const int* I, const int* Q, const SampleClock& clock) {
  const double D = decimation;
  const double fs = clock.sampleRate / D;
  const double bp = D * m->bandPassFreq / clock.sampleRate;
  const double lp = D * m->lowPassFreq / clock.sampleRate;
  // A mirrored IF turns the phase against the carrier's offset.
  const double toHz = (clock.mirrored ? -1.0 : 1.0) * 0.15915494309189535 * fs;
  // The pole moves inwards in step with D while the sample rate falls by D, which keeps the
  // band-pass about equally wide in Hz.
  const double r = 1.0 - 0.001 * D;
  std::vector<double> x(kMeasRcvrSamples);
  std::vector<double> taps(kTaps);

  double previous = 0.0;
  for (int i = 0; i < kMeasRcvrSamples; ++i) {
    const double phase = std::atan2(static_cast<double>(Q[i]), static_cast<double>(I[i]));
    double v = previous - phase;
    if (v > 3.14159265358979) v -= 6.28318530717958;
    if (v < -3.14159265358979) v += 6.28318530717958;
    x[static_cast<std::size_t>(i)] = v * toHz;
    previous = phase;
  }
  double sum = 0.0;
  // Value 0 was taken against an assumed previous phase of 0, so it is left out and 65535 real
  // steps remain.
  for (int i = 1; i < kMeasRcvrSamples; ++i) sum += x[static_cast<std::size_t>(i)];
  const double mean = sum / 65535.0;
  m->carrierFreq = m->tuneFreq - mean;
  if (m->bandPassOn) BandPassFilter(bp, kMeasRcvrSamples, x.data(), r);
  if (m->lowPassOn) {
    BuildWindowedSinc(lp, kTaps, taps.data());
    for (int i = 1; i < kMeasRcvrSamples; ++i) x[static_cast<std::size_t>(i)] -= mean;
    LowPassAudioData(kMeasRcvrSamples, kTaps, x.data(), taps.data());
  }
  const Statistics fm = Analyse(x, -100.0 / D, fs);
  m->fmPeakPos = fm.peakHigh;
  m->fmPeakNeg = fm.peakLow;
  m->fmRms = fm.rms;
  m->fmRate = fm.rate;

  double total = 0.0;
  for (int i = 0; i < kMeasRcvrSamples; ++i) {
    x[static_cast<std::size_t>(i)] = std::sqrt(static_cast<double>(Q[i]) * Q[i] + static_cast<double>(I[i]) * I[i]);
    total += x[static_cast<std::size_t>(i)];
  }
  // With a mean of 1, deviations are fractions of the carrier and the factor 100 below makes them
  // percent. An all-zero capture skips the division.
  if (total > 0.0) {
    for (double& v : x) v *= kMeasRcvrSamples / total;
  }
  if (m->bandPassOn) BandPassFilter(bp, kMeasRcvrSamples, x.data(), r);
  if (m->lowPassOn) {
    BuildWindowedSinc(lp, kTaps, taps.data());
    LowPassAudioData(kMeasRcvrSamples, kTaps, x.data(), taps.data());
    for (double& v : x) v -= 1.0;
  }
  const Statistics am = Analyse(x, -0.1 / D, fs);
  m->amPeakPos = am.peakHigh * 100.0;
  m->amPeakNeg = am.peakLow * -100.0;
  m->amRms = am.rms * 100.0;
  m->amRate = am.rate;

  double power = 0.0;
  for (int i = 0; i < kMeasRcvrSamples; ++i) {
    power += static_cast<double>(static_cast<int64_t>(I[i]) * I[i] + static_cast<int64_t>(Q[i]) * Q[i]);
  }
  m->power = 10.0 * std::log10(0.25 * power) - 132.4532;
}

}  // namespace panel
