#pragma once

// The levels of a fast sweep, as the fast engines of both builds set them:
// the gain and attenuation (the settings' own, or chosen where the sweep's
// corrections are lowest) and the receiver's set-up for them.

#include "kq/core/calibration/corrections.h"
#include "kq/core/settings/settings.h"
#include "kq/core/transport/device_interface.h"
#include "kq/engines/shared/sweep_steps.h"

namespace kq {

// Sets the gain and attenuation in use and, when they are automatic, the
// preamplifier. generate() fills the n primary corrections at primaryDb for
// the levels in use: once for fixed levels; for automatic ones once with the
// probe levels and once with the levels chosen from those corrections.
template <typename T, typename Generate>
void ChooseFastSweepLevels(Settings& settings, Corrections& corrections, const T* primaryDb, int n,
                           Generate generate) {
  if (settings.attenIndex >= 0 && settings.gainIndex >= 0) {
    settings.attenInUse = settings.attenIndex;
    settings.gainInUse = settings.gainIndex;
    generate();
    return;
  }
  settings.preamp = AutomaticPreamp(settings);
  settings.attenInUse = 2;
  settings.gainInUse = 1;
  generate();
  ChooseGainAtten(corrections, primaryDb, n, settings.refLevel, &settings.attenInUse, &settings.gainInUse);
  generate();
}

// The preamplifier, the first IF in the start's band, gain and attenuation.
inline void SetUpFastSweepReceiver(DeviceInterface& usb, Corrections& corrections, const Settings& settings) {
  usb.PreampOnOff(settings.preamp);
  usb.SelectIFFreq(0, corrections.GetBand(settings.startFreq));
  SendGainAndAtten(usb, settings.gainInUse, settings.attenInUse);
}

}  // namespace kq
