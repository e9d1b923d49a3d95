/*
 * Turns gain and attenuation indexes into device commands, feeds the corrections their temperature
 * and converts finished traces. It keeps no state, so the effects lie in the device, the
 * corrections or the caller's arrays.
 */
#include "kq/engines/shared/sweep_steps.h"

#include "kq/core/calibration/corrections.h"
#include "kq/core/settings/settings.h"
#include "platform_on_dsp/ipp/ipp_copy.h"

namespace kq {
namespace {

constexpr double kRoomTemperature = 25.0;
constexpr double kPreampMaxRefLevel = -29.9;
constexpr double kPreampMinStartFreq = 250e3;
// Sensitivity words: (first, second) per gain index.
constexpr std::uint8_t kGainBit = 0x80;

}  // namespace

void SendGainAndAtten(DeviceInterface& usb, int gainIndex, int attenIndex) {
  if (gainIndex == 2) {
    usb.SetSensitivity(0, kGainBit);
  } else if (gainIndex == 1) {
    usb.SetSensitivity(0, 0);
  } else {
    usb.SetSensitivity(kGainBit, 0);
  }
  // The index counts steps, and the unit supplies their size: index 2 with 10 dB steps sends 20.
  usb.SetAtten(attenIndex * usb.AttenStepDb());
}

bool ConfigCorrections(DeviceInterface& usb, Corrections& corrections, bool preamp) {
  double temperature = kRoomTemperature;
  const bool answered = usb.ReadTemp(&temperature);
  // Runs whether or not the unit answered, so the preamplifier state is always passed on.
  corrections.Config(temperature, preamp);
  return answered;
}

bool AutomaticPreamp(const Settings& settings) {
  // Both limits are inclusive: -29.9 dBm from 250 kHz turns it on, -29.8 dBm does not.
  return settings.refLevel <= kPreampMaxRefLevel && settings.startFreq >= kPreampMinStartFreq;
}

void CopyTrace(const double* src, float* dst, int n) { ippsConvert_64f32f(src, dst, n); }
void CopyTrace(const double* src, double* dst, int n) { ippsCopy_64f(src, dst, n); }

}  // namespace kq
