/*
 * Designs windowed-sinc low-pass taps and applies the Blackman window in place, both taking the
 * window from BlackmanStd. Arguments are checked before the array is written.
 */
#include <cmath>
#include <numbers>

#include "platform_on_dsp/ipp/blackman.h"
#include "platform_on_dsp/ipp/ipp_fir.h"

using platform::ipp::BlackmanStd;

IppStatus ippsFIRGenLowpass_64f(Ipp64f rFreq, Ipp64f* taps, int tapsLen, IppWinType winType,
                                IppBool doNormal) {
  if (!taps) {
    return ippStsNullPtrErr;
  }
  if (tapsLen < 2) {
    return ippStsFIRLenErr;
  }
  // Written as a negated range so that a NaN is refused too.
  if (!(rFreq > 0.0 && rFreq < 0.5)) {
    return ippStsFilterFrequencyErr;
  }
  if (winType != ippWinBlackman) {
    return ippStsBadArgErr;
  }
  // 5 taps centre on 2.0, a tap; 4 taps centre on 1.5, where t is never 0.
  const double centre = (tapsLen - 1) / 2.0;
  double sum = 0.0;
  for (int i = 0; i < tapsLen; ++i) {
    const double t = i - centre;
    const double x = std::numbers::pi * 2.0 * rFreq * t;
    // The limit at the centre tap, where sin(x) / x would be 0 / 0.
    const double sinc = t == 0.0 ? 1.0 : std::sin(x) / x;
    taps[i] = 2.0 * rFreq * sinc * BlackmanStd(i, tapsLen);
    sum += taps[i];
  }
  if (doNormal == ippTrue) {
    for (int i = 0; i < tapsLen; ++i) {
      taps[i] /= sum;
    }
  }
  return ippStsNoErr;
}

IppStatus ippsWinBlackmanStd_64f_I(Ipp64f* srcDst, int len) {
  if (!srcDst) {
    return ippStsNullPtrErr;
  }
  // The window divides by len - 1, which is 0 for a single point.
  if (len < 2) {
    return ippStsSizeErr;
  }
  for (int i = 0; i < len; ++i) {
    srcDst[i] *= BlackmanStd(i, len);
  }
  return ippStsNoErr;
}
