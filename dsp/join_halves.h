#pragma once

// The last radix-2 step of a real transform computed as two transforms, one
// of its even and one of its odd samples: with E and O those halves' spectra
// (N/2 points each, bins 0 .. N/4 of their half spectra) and
// w[k] = e^(-j 2 pi k / N), the whole transform's bin k is
//   X[k] = E[k] + w[k] O[k]              for 0 <= k <= N/4,
//   X[k] = conj(E[m] - w[m] O[m])        for N/4 < k <= N/2, m = N/2 - k,
// the second from the halves' real-input symmetry. A long transform split
// this way runs its halves on two threads, and each thread joins its share
// of the bins.
//
// Every member does nothing when a pointer is null or the length is below 1;
// dst overlaps no source.

#include "dsp/types.h"

namespace DSP {

// dst[i] = e[i] + w[i] o[i] for i < len: bins k .. k + len - 1 with e, o and
// w pointing at bin k of theirs.
void JoinHalves_32fc(const Cplx32f* e, const Cplx32f* o, const Cplx32f* w, Cplx32f* dst, int len);

// dst[i] = conj(e[-i] - w[-i] o[-i]) for i < len: bins k .. k + len - 1
// above N/4, with e, o and w pointing at bin N/2 - k of theirs and read
// downwards (they hold at least len values up to there).
void JoinHalvesMirrored_32fc(const Cplx32f* e, const Cplx32f* o, const Cplx32f* w, Cplx32f* dst, int len);

}  // namespace DSP
