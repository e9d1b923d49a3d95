#pragma once

// The element types, statuses and selector values of the IPP-style calls the
// kq library makes. Only what those calls use is declared. The numeric values
// of the selectors are the ones the library passes literally (window 1 =
// Blackman, filter type 1 = Chebyshev type I, FFT flag 1 = forward divided by
// N, algorithm hint 1 = fast), so they are fixed.

#include <cstdint>

#include "dsp/types.h"

using Ipp8u = uint8_t;
using Ipp16s = int16_t;
using Ipp32s = int32_t;
using Ipp32f = float;
using Ipp64f = double;
// Laid out as the signal-processing library's complex records (real part
// first), so arrays pass between the two without conversion.
using Ipp32fc = Cplx32f;
using Ipp64fc = Cplx64f;

// 0 is success; errors are negative. Results that no caller inspects are still
// returned, so a misuse shows in a test rather than as silent garbage.
using IppStatus = int;
enum : IppStatus {
  ippStsNoErr = 0,
  ippStsBadArgErr = -5,
  ippStsSizeErr = -6,
  ippStsNullPtrErr = -8,
  ippStsMemAllocErr = -9,
  ippStsFIRLenErr = -26,
  ippStsFFTOrderErr = -15,
  ippStsFFTFlagErr = -16,
  ippStsFilterFrequencyErr = -54,
  ippStsIIROrderErr = -25,
  ippStsSampleFactorErr = -29,
  ippStsSamplePhaseErr = -28,
  ippStsContextMatchErr = -17,
  ippStsDivByZeroErr = -10,
  ippStsToneMagnErr = -46,
  ippStsToneFreqErr = -45,
  ippStsTonePhaseErr = -44,
};

// The selector enums hold any int, as a caller may pass one: a value outside
// the named ones is refused by the call (ippStsBadArgErr), which needs it to
// be a value of the type.

// Accepted and without effect (ipp_fft.h says why); the library passes 1.
enum IppHintAlgorithm : int { ippAlgHintFast = 1 };

// The library designs with the Blackman window only.
enum IppWinType : int { ippWinBlackman = 1 };

enum IppBool : int { ippFalse = 0, ippTrue = 1 };

enum IppsIIRFilterType : int { ippButterworth = 0, ippChebyshev1 = 1 };

// Which FFT direction is divided: by N (forward or inverse), by sqrt(N) (both),
// or neither.
enum : int {
  IPP_FFT_DIV_FWD_BY_N = 1,
  IPP_FFT_DIV_INV_BY_N = 2,
  IPP_FFT_DIV_BY_SQRTN = 4,
  IPP_FFT_NODIV_BY_ANY = 8,
};
