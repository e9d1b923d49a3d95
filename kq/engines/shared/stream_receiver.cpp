#include "kq/engines/shared/stream_receiver.h"

#include <cstdint>

#include "kq/core/calibration/corrections.h"
#include "kq/core/transport/adf_tuner.h"
#include "kq/core/transport/device_interface.h"

namespace kq {
namespace {

// Frequencies below this go through the synthesizer's low-band divider.
constexpr double kLowBandLimitHz = 150.0e6;

}  // namespace

StreamTuning ProgramStreamReceiver(DeviceInterface& usb, Corrections& corrections, const StreamReceiverSetup& setup) {
  StreamTuning tuning;
  const int band = corrections.GetBand(setup.nativeCenter);
  tuning.residualHz = usb.Tuner().CalcPriTuneFreq(setup.nativeCenter, kStreamIFHz[setup.ifType], true, band);
  usb.PreampOnOff(setup.preamp ? 1 : 0);
  tuning.flipped = ADF_Tuner::IsFlipped(band);
  usb.TuneLO(true, setup.nativeCenter < kLowBandLimitHz);
  // The unit numbers its IF filters the other way round from the IF types.
  usb.SelectIFFreq(setup.ifType == 0 ? 1 : 0, band);
  switch (setup.gainInUse) {
    case 2: usb.SetSensitivity(0, 0x80); break;
    case 1: usb.SetSensitivity(0, 0); break;
    default: usb.SetSensitivity(0x80, 0); break;
  }
  if (setup.hardwareDecimation > 0) usb.SetDecimation(setup.hardwareDecimation);
  usb.SetAtten(setup.attenInUse * usb.AttenStepDb());
  return tuning;
}

}  // namespace kq
