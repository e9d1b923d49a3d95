#pragma once

// The IF digitizer's gain for a reference level: low when the reference
// comes within 5 dB of the full-scale level at mid gain, high when it lies
// more than 17 dB below it, mid otherwise.

#include "panel/core/usb_interface.h"

namespace panel {

constexpr int kLowGain = 0;
constexpr int kMidGain = 1;
constexpr int kHighGain = 2;

inline int ChooseGain(double refLevel, double midGainClip) {
  if (refLevel + 5.0 > midGainClip) return kLowGain;
  if (refLevel + 17.0 < midGainClip) return kHighGain;
  return kMidGain;
}

inline void ApplyGain(CUSBInterface& usb, int gain) {
  if (gain == kLowGain) {
    usb.SetLowSensitivity();
  } else if (gain == kHighGain) {
    usb.SetHighSensitivity();
  } else {
    usb.SetMidSensitivity();
  }
}

}  // namespace panel
