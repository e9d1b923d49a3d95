#pragma once

// Every IPP-style call the kq library makes, in one include.

#include "platform_on_dsp/ipp/ipp_arithmetic.h"
#include "platform_on_dsp/ipp/ipp_complex.h"
#include "platform_on_dsp/ipp/ipp_copy.h"
#include "platform_on_dsp/ipp/ipp_elementary.h"
#include "platform_on_dsp/ipp/ipp_fft.h"
#include "platform_on_dsp/ipp/ipp_fir.h"
#include "platform_on_dsp/ipp/ipp_iir.h"
#include "platform_on_dsp/ipp/ipp_memory.h"
#include "platform_on_dsp/ipp/ipp_signal.h"
#include "platform_on_dsp/ipp/ipp_types.h"
