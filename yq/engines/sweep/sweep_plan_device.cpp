/*
 * Stateless mappings from API settings to the attenuation step, the sample size in bytes and the
 * DSP library's window type.
 */
#include "yq/engines/sweep/sweep_plan_device.h"

namespace yq {

int GetBestRFAtten(const RFSettings& rf) {
  // Negative means automatic: a reference level of -12 fails the -15 test, passes -10 and gives 2,
  // which PlanSweep hands to Configure as 10.
  if (rf.atten >= 0) return rf.atten;
  const double level = rf.refLevel;
  if (level <= -20.0) return 0;
  if (level <= -15.0) return 1;
  if (level <= -10.0) return 2;
  if (level <= -5.0) return 3;
  if (level <= 0.0) return 4;
  if (level <= 5.0) return 5;
  return 6;
}

int GetDataTypeSize(YqDataType type) { return type == yqDataType16sc ? 4 : 8; }

DSP::SpectrumWindowType ConvertNativeWindowType(YqWindowType window) {
  switch (window) {
    case yqWindowNuttall:
      return DSP::SpectrumWinNuttall;
    case yqWindowBlackman:
      return DSP::SpectrumWinBlackman;
    case yqWindowHamming:
      return DSP::SpectrumWinHamming;
    case yqWindowGaussian6dB:
      return DSP::SpectrumWinGaussian6dB;
    case yqWindowRect:
      return DSP::SpectrumWinRect;
    default:
      // Flat top also serves any value without a case above.
      return DSP::SpectrumWinFlatTop;
  }
}

}  // namespace yq
