#pragma once

// What both real-time engines do about the unit before they stream: where
// the centre is tuned (with the synthesizer's residual error, which the NCO
// removes), the calibration correction of each trace point, the automatic
// choice of attenuation and gain, and the unit's set-up for the stream.
//
// Built on the caller's thread when the engine is built (it computes the
// synthesizer setting that SetupSweep later sends); the other steps run on
// the engine's streaming thread before its first packet.

#include "kq/core/calibration/corrections.h"
#include "kq/core/settings/settings.h"
#include "kq/core/transport/device_interface.h"

namespace kq {

class RealTimeFrontEnd {
 public:
  // startFreq: the frequency of trace point 0 (Hz); binOffset: the FFT bin
  // (of fftSize) that holds it; binSize in Hz.
  RealTimeFrontEnd(Settings& settings, DeviceInterface& usb, Corrections& corrections, double startFreq,
                   int fftSize, int binOffset, double binSize);

  double TuningResidual() const { return tuningResidual_; }
  // Where trace point 0 sits against the FFT's bins after the NCO (Hz).
  double CorrectionOffset() const { return correctionOffset_; }

  // length corrections (dB) into correction, for the attenuation and gain
  // the settings name or, when either index is negative, for those chosen
  // from the reference level (written to the settings' in-use fields, with
  // the preamplifier).
  void GenerateAutoCorrections(double* correction, int length);
  // Sends the preamplifier, the tuning, the IF path, the gain and the
  // attenuation. True when the band's conversion inverts the spectrum.
  bool SetupSweep();

 private:
  void GenerateCorrections(double* correction, int length);

  Settings& settings_;
  DeviceInterface& usb_;
  Corrections& corrections_;
  const double binSize_;
  const double nativeCenter_;
  const double tuningResidual_;
  const double correctionOffset_;
};

}  // namespace kq
