#pragma once

// Natural logarithm and exponential of arrays. Statuses as in
// ipp_arithmetic.h. A logarithm of 0 is -inf (a silent spectrum bin shows as
// -inf dB rather than stopping the sweep); of a negative value, NaN.

#include "platform_on_dsp/ipp/ipp_types.h"

IppStatus ippsLn_64f(const Ipp64f* src, Ipp64f* dst, int len);
IppStatus ippsLn_64f_I(Ipp64f* srcDst, int len);
IppStatus ippsExp_32f(const Ipp32f* src, Ipp32f* dst, int len);
IppStatus ippsExp_32f_I(Ipp32f* srcDst, int len);
IppStatus ippsExp_64f(const Ipp64f* src, Ipp64f* dst, int len);
IppStatus ippsExp_64f_I(Ipp64f* srcDst, int len);
