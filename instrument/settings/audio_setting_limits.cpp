/*
 * Clamps each audio setting in place to fixed limits.
 */
#include "instrument/settings/audio_setting_limits.h"

#include "instrument/settings/setting_clamp.h"

namespace instrument {

bool ClampAudioFilters(double& ifBandwidth, double& lowPass, double& highPass) {
  bool clamped = ClampSetting(ifBandwidth, 500.0, 250000.0);
  // Unlike ||, |= still runs this clamp when an earlier one returned true.
  clamped |= ClampSetting(lowPass, 1000.0, 12000.0);
  clamped |= ClampSetting(highPass, 20.0, 1000.0);
  return clamped;
}

bool ClampFMDeemphasis(double& microseconds) { return ClampSetting(microseconds, 1.0, 100.0); }

}  // namespace instrument
