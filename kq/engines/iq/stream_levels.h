#pragma once

// The levels of an I/Q stream, as the I/Q engines of both builds set them:
// the IF the stream runs on, the gain and attenuation (the settings' own or
// chosen from the reference level) and the receiver set-up they make.

#include "kq/core/calibration/corrections.h"
#include "kq/core/settings/settings.h"
#include "kq/engines/shared/stream_receiver.h"

namespace kq {

// IF type 1 below 10 MHz on the unit's timebase, or above a reference level
// of 0.01 dBm (the low IF's headroom); IF type 0 otherwise.
inline int StreamIFType(double nativeCenter, double refLevel) {
  constexpr double kLowIFCenterHz = 10000000.0;
  constexpr double kLowIFRefLevel = 0.01;
  return nativeCenter < kLowIFCenterHz || refLevel > kLowIFRefLevel ? 1 : 0;
}

// Sets the gain and attenuation in use (both passes' fields, as the sweep
// engines keep them) and, when they are automatic, the preamplifier.
// correct() configures the engine's corrections for the levels in use and
// returns the lowest correction (dB) of the stream's band; it is called once
// for fixed levels, and for automatic ones once with the probe levels and
// once with the levels chosen from that lowest correction.
template <typename Correct>
void ChooseStreamLevels(Settings& settings, Corrections& corrections, Correct correct) {
  constexpr int kAutoAtten = 2;
  constexpr int kAutoGain = 1;
  constexpr double kAutoPreampRefLevel = -29.9;
  if (settings.attenIndex >= 0 && settings.gainIndex >= 0) {
    settings.attenInUse = settings.secondaryAttenInUse = settings.attenIndex;
    settings.gainInUse = settings.secondaryGainInUse = settings.gainIndex;
    correct();
    return;
  }
  settings.attenInUse = settings.secondaryAttenInUse = kAutoAtten;
  settings.gainInUse = settings.secondaryGainInUse = kAutoGain;
  settings.preamp = settings.refLevel <= kAutoPreampRefLevel;
  const double lowest = correct();
  int atten = kAutoAtten;
  int gain = kAutoGain;
  corrections.GetBestGainAtten(lowest, settings.refLevel, &atten, &gain);
  settings.attenInUse = atten;
  settings.gainInUse = gain;
  correct();
}

// The receiver set-up for the levels in use. hardwareDecimation: the
// digitizer's factor, or 0 to leave it (a build that decimates on the host).
inline StreamReceiverSetup StreamSetupFor(const Settings& settings, double nativeCenter, int ifType,
                                          int hardwareDecimation) {
  StreamReceiverSetup setup;
  setup.nativeCenter = nativeCenter;
  setup.ifType = ifType;
  setup.preamp = settings.preamp;
  setup.attenInUse = settings.attenInUse;
  setup.gainInUse = settings.gainInUse;
  setup.hardwareDecimation = hardwareDecimation;
  return setup;
}

}  // namespace kq
