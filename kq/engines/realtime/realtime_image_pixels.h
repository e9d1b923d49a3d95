#pragma once

// The amplitude row (0..255) each value of a real-time frame falls on,
// rounded to the nearest row; values beyond either end land on the end rows,
// so a row always addresses the image.
//
// Log scales (values in dBm): 256 rows span `scale` dB up to the reference
// level, row = (value - (ref - scale)) x 256 / scale; a value at the
// reference itself is row 256 and so the top row.
// Linear scales (values in mV): 255 rows span 0 mV up to the reference level
// (given in dBm) in millivolts.
//
// Both take 16-byte aligned arrays, as the engine's buffers are.

#include "platform_on_dsp/ipp/ipp_types.h"

namespace kq {

void logToPixel(const Ipp32f* src, Ipp32s* dst, int n, float ref, float scale);
void magToPixel(const Ipp32f* src, Ipp32s* dst, int n, float ref, float scale);

}  // namespace kq
