#pragma once

// IIR design and filtering, as the kq library calls them.
//
// Taps of an order-N filter: 2N + 2 values, the numerator b0 .. bN, then the
// denominator a0 .. aN; y[i] = (sum b[k] x[i - k] - sum_{k >= 1} a[k] y[i - k]) / a0.

#include "platform_on_dsp/ipp/ipp_types.h"

// Orders 1 .. kMaxIirOrder (ippStsIIROrderErr outside).
constexpr int kMaxIirOrder = 12;

// Textbook designs: the analog prototype's poles (Butterworth, or Chebyshev
// type I with `ripple` dB of pass-band ripple, the cut-off then being the edge
// where the response leaves the ripple band), the cut-off prewarped, and the
// bilinear transform; the high-pass by the low-pass to high-pass substitution.
// The pass band's gain is 1 (at its ripple's lower edge for an even-order
// Chebyshev filter). rFreq in cycles per sample, 0 < rFreq < 0.5; ripple > 0
// for Chebyshev filters (ignored for Butterworth). ippStsFilterFrequencyErr,
// ippStsIIROrderErr, ippStsBadArgErr (ripple, filter type), ippStsNullPtrErr.
IppStatus ippsIIRGenLowpass_64f(Ipp64f rFreq, Ipp64f ripple, int order, Ipp64f* taps,
                                IppsIIRFilterType filterType);
IppStatus ippsIIRGenHighpass_64f(Ipp64f rFreq, Ipp64f ripple, int order, Ipp64f* taps,
                                 IppsIIRFilterType filterType);

// A single-precision filter (computed in double) placed in a caller buffer of
// the size GetStateSize gives; freeing the buffer frees it. Its state carries
// across calls, so blocks filtered one after another give the output of the
// whole stream. It starts from silence: dlyLine is null or holds `order`
// zeros (anything else: ippStsBadArgErr). ippStsDivByZeroErr for a0 = 0.
struct IppsIIRState_32f;
IppStatus ippsIIRGetStateSize_32f(int order, int* bufferSize);
IppStatus ippsIIRInit_32f(IppsIIRState_32f** state, const Ipp32f* taps, int order,
                          const Ipp32f* dlyLine, Ipp8u* buffer);
// dst may equal src.
IppStatus ippsIIR_32f(const Ipp32f* src, Ipp32f* dst, int len, IppsIIRState_32f* state);
IppStatus ippsIIR_32f_I(Ipp32f* srcDst, int len, IppsIIRState_32f* state);
