#pragma once

// The generator's sample words: complex float samples to the 16-bit I/Q
// pairs the DAC takes, with the unit's I/Q offset and a bit mask applied.

#include <cstdint>

#include "dsp/types.h"

namespace DSP {

// For each sample, each part x becomes x × 32768 rounded to nearest (ties to
// even) and saturated to −32768 … 32767 (NaN gives 0), then the offset's part
// is added, saturating again. The resulting 32-bit word (Q in bits 16 … 31,
// I in bits 0 … 15) is ANDed with mask and stored. A null pointer or len
// below 1 does nothing; src and dst must not overlap.
void Convert_OffsetMask_32fc16sc(const Cplx32f* src, Cplx16s* dst, Cplx16s offset, uint32_t mask,
                                 int len);

}  // namespace DSP
