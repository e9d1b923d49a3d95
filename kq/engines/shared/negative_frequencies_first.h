#pragma once

// The kq spectra list negative frequencies first: bins N/2 .. N-1, then
// 0 .. N/2-1, so the DC bin sits at index N/2.

#include "platform_on_dsp/ipp/ipp_copy.h"

namespace kq {

// out = the n-bin spectrum in negative-frequencies-first order; n even, out
// distinct from spectrum.
inline void CopyNegativeFirst(const Ipp64fc* spectrum, Ipp64fc* out, int n) {
  const int half = n / 2;
  ippsCopy_64fc(spectrum + half, out, half);
  ippsCopy_64fc(spectrum, out + half, half);
}

}  // namespace kq
