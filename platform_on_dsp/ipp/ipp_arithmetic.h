#pragma once

// Element-wise arithmetic on double and float arrays, as the kq library calls
// it. Every call returns ippStsNullPtrErr for a null pointer and ippStsSizeErr
// for a length below 1, before touching anything. `_I` forms work in place on
// their last array; in the others a destination may equal a source.

#include "platform_on_dsp/ipp/ipp_types.h"

// dst = a + b.
IppStatus ippsAdd_64f(const Ipp64f* a, const Ipp64f* b, Ipp64f* dst, int len);
IppStatus ippsAdd_64f_I(const Ipp64f* src, Ipp64f* srcDst, int len);
// dst = b - a: the first operand is the one subtracted.
IppStatus ippsSub_64f(const Ipp64f* a, const Ipp64f* b, Ipp64f* dst, int len);

// dst = src + value.
IppStatus ippsAddC_32f(const Ipp32f* src, Ipp32f value, Ipp32f* dst, int len);
IppStatus ippsAddC_32f_I(Ipp32f value, Ipp32f* srcDst, int len);
IppStatus ippsAddC_64f(const Ipp64f* src, Ipp64f value, Ipp64f* dst, int len);
IppStatus ippsAddC_64f_I(Ipp64f value, Ipp64f* srcDst, int len);

// dst = src x value.
IppStatus ippsMulC_32f(const Ipp32f* src, Ipp32f value, Ipp32f* dst, int len);
IppStatus ippsMulC_32f_I(Ipp32f value, Ipp32f* srcDst, int len);
IppStatus ippsMulC_64f(const Ipp64f* src, Ipp64f value, Ipp64f* dst, int len);
IppStatus ippsMulC_64f_I(Ipp64f value, Ipp64f* srcDst, int len);

// Complex products, neither operand conjugated.
IppStatus ippsMul_64fc(const Ipp64fc* a, const Ipp64fc* b, Ipp64fc* dst, int len);
IppStatus ippsMul_64fc_I(const Ipp64fc* src, Ipp64fc* srcDst, int len);

// dst[i] = min(a[i], b[i]) / max(a[i], b[i]).
IppStatus ippsMinEvery_64f(const Ipp64f* a, const Ipp64f* b, Ipp64f* dst, int len);
IppStatus ippsMaxEvery_64f(const Ipp64f* a, const Ipp64f* b, Ipp64f* dst, int len);
IppStatus ippsMinEvery_64f_I(const Ipp64f* src, Ipp64f* srcDst, int len);
IppStatus ippsMaxEvery_64f_I(const Ipp64f* src, Ipp64f* srcDst, int len);
