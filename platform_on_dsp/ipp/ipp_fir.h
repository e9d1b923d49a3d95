#pragma once

// FIR design and filtering, as the kq library calls them. Every filter keeps
// the inputs its next outputs still need, so a stream filtered in blocks of
// any sizes gives the output of the whole stream filtered at once:
// y[i] = sum over k of taps[k] x[i - k], inputs before the first one being 0.
// Filtering allocates nothing and takes no lock; one thread at a time per
// filter. Source and destination may be the same array.
//
// A filter starts from silence: the delay-line argument of the Init calls is
// null or holds tapsLen zeros (the only starts the library uses); other values
// are refused with ippStsBadArgErr rather than guessed at.

#include "platform_on_dsp/ipp/ipp_types.h"

// Low-pass taps by the textbook windowed-sinc design: taps[i] =
// 2 rFreq sinc(2 rFreq (i - (tapsLen - 1) / 2)) w[i], with w the Blackman
// window 0.42 - 0.5 cos(2 pi i / (tapsLen - 1)) + 0.08 cos(4 pi i / (tapsLen - 1))
// (the only window the library asks for), then, with doNormal, divided by
// their sum (unit gain at zero frequency). rFreq is the cut-off in cycles per
// sample, 0 < rFreq < 0.5; any tap count from 2 up, even ones included (their
// centre falls between two taps). ippStsFilterFrequencyErr, ippStsFIRLenErr,
// ippStsBadArgErr for another window, ippStsNullPtrErr.
IppStatus ippsFIRGenLowpass_64f(Ipp64f rFreq, Ipp64f* taps, int tapsLen, IppWinType winType,
                                IppBool doNormal);

// Multiplies the array by the Blackman window above.
IppStatus ippsWinBlackmanStd_64f_I(Ipp64f* srcDst, int len);

// Long filters run as overlap-save FFT convolution in double precision, at a
// cost per sample that grows with the logarithm of the tap count.
struct IppsFIRState_64fc;
struct IppsFIRState_64f;
// Tap counts 1 .. kMaxFirTaps (ippStsFIRLenErr outside).
constexpr int kMaxFirTaps = 1 << 20;
// Single precision: the signal-processing library's FIR objects.
struct IppsFIRState_32fc;
struct IppsFIRState_32f;

// Complex double filter placed in a caller buffer of the size GetStateSize
// gives; freeing the buffer frees the filter. Init plans an FFT (possibly
// measuring it once per process): never per block. ippStsFIRLenErr,
// ippStsMemAllocErr when the plan cannot be made.
IppStatus ippsFIRGetStateSize_64fc(int tapsLen, int* bufferSize);
IppStatus ippsFIRInit_64fc(IppsFIRState_64fc** state, const Ipp64fc* taps, int tapsLen,
                           const Ipp64fc* dlyLine, Ipp8u* buffer);
IppStatus ippsFIR_64fc(const Ipp64fc* src, Ipp64fc* dst, int numIters, IppsFIRState_64fc* state);

// Filters that allocate their own state; released with the matching Free
// (null allowed).
IppStatus ippsFIRInitAlloc_64f(IppsFIRState_64f** state, const Ipp64f* taps, int tapsLen,
                               const Ipp64f* dlyLine);
IppStatus ippsFIR_64f(const Ipp64f* src, Ipp64f* dst, int numIters, IppsFIRState_64f* state);
IppStatus ippsFIRFree_64f(IppsFIRState_64f* state);

IppStatus ippsFIRInitAlloc_32fc(IppsFIRState_32fc** state, const Ipp32fc* taps, int tapsLen,
                                const Ipp32fc* dlyLine);
IppStatus ippsFIR_32fc(const Ipp32fc* src, Ipp32fc* dst, int numIters, IppsFIRState_32fc* state);
IppStatus ippsFIRFree_32fc(IppsFIRState_32fc* state);

IppStatus ippsFIRInitAlloc_32f(IppsFIRState_32f** state, const Ipp32f* taps, int tapsLen,
                               const Ipp32f* dlyLine);
IppStatus ippsFIR_32f(const Ipp32f* src, Ipp32f* dst, int numIters, IppsFIRState_32f* state);
IppStatus ippsFIRFree_32f(IppsFIRState_32f* state);
