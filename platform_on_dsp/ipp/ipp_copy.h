#pragma once

// Copies, clears and type conversions. Statuses as in ipp_arithmetic.h:
// ippStsNullPtrErr for a null pointer, ippStsSizeErr for a length below 1.
// Source and destination of a copy or conversion do not overlap (ippsMove
// allows it).

#include "platform_on_dsp/ipp/ipp_types.h"

IppStatus ippsCopy_32f(const Ipp32f* src, Ipp32f* dst, int len);
IppStatus ippsCopy_64f(const Ipp64f* src, Ipp64f* dst, int len);
IppStatus ippsCopy_64fc(const Ipp64fc* src, Ipp64fc* dst, int len);
IppStatus ippsMove_32f(const Ipp32f* src, Ipp32f* dst, int len);

IppStatus ippsZero_64f(Ipp64f* dst, int len);
IppStatus ippsZero_64fc(Ipp64fc* dst, int len);

// dst = src x 2^-scaleFactor (scale factor 15 turns the instruments' 16-bit
// samples into fractions of full scale).
IppStatus ippsConvert_16s64f_Sfs(const Ipp16s* src, Ipp64f* dst, int len, int scaleFactor);
IppStatus ippsConvert_32f64f(const Ipp32f* src, Ipp64f* dst, int len);
// Rounded to the nearest float.
IppStatus ippsConvert_64f32f(const Ipp64f* src, Ipp32f* dst, int len);
