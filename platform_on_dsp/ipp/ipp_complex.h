#pragma once

// Per-sample operations on complex arrays. Statuses as in ipp_arithmetic.h.

#include "platform_on_dsp/ipp/ipp_types.h"

// (re, -im); dst may equal src.
IppStatus ippsConj_64fc(const Ipp64fc* src, Ipp64fc* dst, int len);
// re^2 + im^2.
IppStatus ippsPowerSpectr_32fc(const Ipp32fc* src, Ipp32f* dst, int len);
IppStatus ippsPowerSpectr_64fc(const Ipp64fc* src, Ipp64f* dst, int len);
// sqrt(re^2 + im^2).
IppStatus ippsMagnitude_32fc(const Ipp32fc* src, Ipp32f* dst, int len);
IppStatus ippsMagnitude_64fc(const Ipp64fc* src, Ipp64f* dst, int len);
// atan2(im, re), radians in -pi .. pi.
IppStatus ippsPhase_32fc(const Ipp32fc* src, Ipp32f* dst, int len);
