#pragma once

// Complex double-precision FFT of 2^order points, as the kq library calls it:
// size the set-up, place it in caller buffers, then transform with a
// caller work buffer. Convention: forward X[k] = sum x[n] e^(-j 2 pi n k / N),
// inverse x[n] = sum X[k] e^(+j 2 pi n k / N); the flag divides the forward
// (IPP_FFT_DIV_FWD_BY_N) or inverse (IPP_FFT_DIV_INV_BY_N) transform by N,
// both by sqrt(N) (IPP_FFT_DIV_BY_SQRTN), or neither (IPP_FFT_NODIV_BY_ANY).
//
// The transform runs on the process's shared double-precision FFTW plan
// (double_plans.h), measured when Init first needs its length: Init may take a
// fraction of a second and must not be called per block. The transforms
// allocate nothing and take no lock; one set-up may serve several
// threads at once, each with its own work buffer. The algorithm hint is
// accepted and has no effect: the measured plan is already the fastest.

#include "platform_on_dsp/ipp/ipp_types.h"

// Opaque; lives inside the set-up buffer given to Init.
struct IppsFFTSpec_C_64fc;

// Orders 0 .. kMaxFftOrder.
constexpr int kMaxFftOrder = 26;

// Bytes of the set-up buffer, of Init's scratch buffer (0: Init needs
// none, and its pointer may be null) and of the work buffer each transform
// call needs. ippStsFFTOrderErr, ippStsFFTFlagErr, ippStsNullPtrErr.
IppStatus ippsFFTGetSize_C_64fc(int order, int flag, IppHintAlgorithm hint, int* specSize,
                                int* specBufferSize, int* bufferSize);

// Places the set-up in `setup` (specSize bytes) and stores its address
// in *fftSpec. ippStsMemAllocErr when the plan cannot be made; order, flag and
// pointer errors as GetSize.
IppStatus ippsFFTInit_C_64fc(IppsFFTSpec_C_64fc** fftSpec, int order, int flag,
                             IppHintAlgorithm hint, Ipp8u* setup, Ipp8u* specBuffer);

// N points from src to dst; dst may equal src. `buffer` holds bufferSize bytes.
// ippStsNullPtrErr; ippStsContextMatchErr for a set-up Init did not make.
IppStatus ippsFFTFwd_CToC_64fc(const Ipp64fc* src, Ipp64fc* dst, const IppsFFTSpec_C_64fc* setup,
                               Ipp8u* buffer);
IppStatus ippsFFTInv_CToC_64fc(const Ipp64fc* src, Ipp64fc* dst, const IppsFFTSpec_C_64fc* setup,
                               Ipp8u* buffer);
