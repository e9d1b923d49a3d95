#pragma once

// Every IPP-style call the kq library makes, in one include.

#include "platform/ipp/ipp_arithmetic.h"
#include "platform/ipp/ipp_complex.h"
#include "platform/ipp/ipp_copy.h"
#include "platform/ipp/ipp_elementary.h"
#include "platform/ipp/ipp_fft.h"
#include "platform/ipp/ipp_fir.h"
#include "platform/ipp/ipp_iir.h"
#include "platform/ipp/ipp_memory.h"
#include "platform/ipp/ipp_signal.h"
#include "platform/ipp/ipp_types.h"
