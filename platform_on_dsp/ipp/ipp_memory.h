#pragma once

// Aligned allocation for the IPP-style calls: blocks aligned for the widest
// vector loads (and for the FFT plans of ipp_fft.h), released with ippsFree
// or ippFree. A length below 1 or a failed allocation gives null; the caller
// decides what a null means.

#include "platform_on_dsp/ipp/ipp_types.h"

void* ippMalloc(int bytes);
void ippFree(void* p);

Ipp8u* ippsMalloc_8u(int len);
Ipp64f* ippsMalloc_64f(int len);
Ipp64fc* ippsMalloc_64fc(int len);
// Null is allowed.
void ippsFree(void* p);

// Nothing to set up: every call here is ready at load. Kept because the
// library's start-up calls it; returns ippStsNoErr.
IppStatus ippInit();
