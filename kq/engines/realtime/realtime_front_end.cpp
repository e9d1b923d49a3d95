/*
 * Works out the level correction of each trace point and sends the matching set-up to the unit.
 * The constructor fixes the tuning and its residual; GenerateAutoCorrections then settles
 * attenuation, gain and preamplifier in the shared settings. SetupSweep sends what those in-use
 * fields hold, so it must run after GenerateAutoCorrections.
 */
#include "kq/engines/realtime/realtime_front_end.h"

#include <algorithm>

#include "kq/core/transport/adf_tuner.h"

namespace kq {
namespace {

// The synthesizer tunes the centre to this IF, high side.
constexpr double kTuningIF = 10694444.4444444;
// Automatic level: the preamplifier serves reference levels this low.
constexpr double kPreampMaxRefLevel = -29.9;
constexpr double kRoomTemperature = 25.0;
constexpr int kIFType = 1;
constexpr double kLowBandTop = 150e6;

}  // namespace

// Member order matters: nativeCenter_ feeds tuningResidual_, and both feed correctionOffset_, the
// native start frequency less the frequency of bin binOffset with the residual included.
RealTimeFrontEnd::RealTimeFrontEnd(Settings& settings, DeviceInterface& usb, Corrections& corrections,
                                   double startFreq, int fftSize, int binOffset, double binSize)
    : settings_(settings),
      usb_(usb),
      corrections_(corrections),
      binSize_(binSize),
      nativeCenter_(corrections.ActualToNativeFreq(settings.centerFreq)),
      tuningResidual_(usb.Tuner().CalcPriTuneFreq(nativeCenter_, kTuningIF, true,
                                                  corrections.GetBand(settings.centerFreq))),
      correctionOffset_(corrections.ActualToNativeFreq(startFreq) -
                        (nativeCenter_ + tuningResidual_ - (fftSize / 2 - binOffset) * binSize)) {}

void RealTimeFrontEnd::GenerateCorrections(double* correction, int length) {
  double temperature = kRoomTemperature;  // a unit that does not answer
  usb_.ReadTemp(&temperature);
  corrections_.Config(temperature, settings_.preamp);
  for (int i = 0; i < length; ++i) {
    // Point length / 2 is the centre: five points lie -2 to 2 bins from it, four points -2 to 1.
    const double offset = (i - length / 2) * binSize_;
    correction[i] = corrections_.GetCorrectionAt(nativeCenter_ + offset, settings_.attenInUse, settings_.gainInUse,
                                                 kIFType, offset - correctionOffset_, -1);
  }
}

// One negative index is enough to have both values chosen; the preamplifier is decided here only
// in that case.
void RealTimeFrontEnd::GenerateAutoCorrections(double* correction, int length) {
  if (settings_.attenIndex >= 0 && settings_.gainIndex >= 0) {
    settings_.attenInUse = settings_.attenIndex;
    settings_.gainInUse = settings_.gainIndex;
    GenerateCorrections(correction, length);
    return;
  }
  // A provisional setting: the choice below needs corrections, and these depend on a setting.
  settings_.attenInUse = 2;
  settings_.gainInUse = 1;
  settings_.preamp = settings_.refLevel <= kPreampMaxRefLevel;
  GenerateCorrections(correction, length);
  const double lowest = *std::min_element(correction, correction + length);
  corrections_.GetBestGainAtten(lowest, settings_.refLevel, &settings_.attenInUse, &settings_.gainInUse);
  // The first table held for the provisional pair, so it is computed again for the chosen one.
  GenerateCorrections(correction, length);
}

bool RealTimeFrontEnd::SetupSweep() {
  const int band = corrections_.GetBand(nativeCenter_);
  usb_.PreampOnOff(settings_.preamp ? 1 : 0);
  usb_.TuneLO(true, nativeCenter_ < kLowBandTop);
  usb_.SelectIFFreq(0, band);
  switch (settings_.gainInUse) {
    case 2:
      usb_.SetSensitivity(0, 0x80);
      break;
    case 1:
      usb_.SetSensitivity(0, 0);
      break;
    default:
      usb_.SetSensitivity(0x80, 0);
      break;
  }
  // attenInUse counts steps: 2 sends twice AttenStepDb().
  usb_.SetAtten(settings_.attenInUse * usb_.AttenStepDb());
  return ADF_Tuner::IsFlipped(band);
}

}  // namespace kq
