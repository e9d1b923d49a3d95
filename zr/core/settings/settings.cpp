/*
 * Fills the public sweep and real-time records with their defaults, and interpolates an amplitude
 * from a frequency table.
 */
#include "zr/core/settings/settings.h"

#include <algorithm>
#include <cstddef>

#include "zr/core/settings/iq_plan_rates.h"

namespace zr {

void SetDefaults(ZrSweepSettings& s) {
  s = ZrSweepSettings{};
  s.speed = zrSweepSpeedAuto;
  // This centre and span make a sweep from 100 kHz to 20.6 GHz.
  s.center = 10300050000.0;
  s.span = 20599900000.0;
  s.rbw = 100000.0;
  s.vbw = 100000.0;
  s.detector = zrDetectorAverage;
  s.scale = zrScaleLog;
  s.videoUnits = zrVideoPower;
  s.spurReject = zrFalse;
  s.window = zrWindowNuttall;
  s.sweepTime = 0.0;
}

void SetDefaults(ZrRealTimeSettings& s) {
  s.center = 1e9;
  s.span = 160e6;
  s.rbw = 30000.0;
  s.detector = zrDetectorMinMax;
  s.scale = zrScaleLog;
  s.frameRef = 0.0;
  s.frameScale = 100.0;
  s.window = zrWindowNuttall;
}

double IQSettings::GetBaseSampleRateUSB() const {
  return GetSampleRateUSB(sampleRateMode);
}

double SegIQFMTSettings::GetAmpl(double freq) const {
  // Surplus entries of the longer list are ignored. Frequencies must ascend; beyond either end the
  // end amplitude holds.
  const size_t n = std::min(frequencies.size(), amplitudes.size());
  if (n == 0) return 0.0;
  if (n == 1 || freq < frequencies[0]) return amplitudes[0];
  if (freq > frequencies[n - 1]) return amplitudes[n - 1];
  // Stops at the last entry not above freq, so the divisor below is greater than zero even with
  // repeated frequencies.
  size_t i = 0;
  while (i + 1 < n && !(frequencies[i + 1] > freq)) ++i;
  if (i + 1 == n) return amplitudes[n - 1];
  const double t = static_cast<float>((freq - frequencies[i]) / (frequencies[i + 1] - frequencies[i]));
  if (t == 0.0) return amplitudes[i];
  if (t == 1.0) return amplitudes[i + 1];
  // With -1 at 100 Hz and -3 at 200 Hz, 150 Hz gives t = 0.5 and the result -2.
  return amplitudes[i] * (1.0 - t) + amplitudes[i + 1] * t;
}

// Public records: clients compiled against zr_api.h lay them out this way.
static_assert(sizeof(ZrSweepSettings) == 120 && sizeof(ZrRealTimeSettings) == 120);

}  // namespace zr
