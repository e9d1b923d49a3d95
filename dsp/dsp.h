#pragma once

// Everything the signal-processing library offers, for the device libraries.

#include "dsp/arithmetic.h"
#include "dsp/complex.h"
#include "dsp/convert.h"
#include "dsp/copy.h"
#include "dsp/elementary.h"
#include "dsp/fir_design.h"
#include "dsp/level.h"
#include "dsp/reorder.h"
#include "dsp/resample.h"
#include "dsp/scalar.h"
#include "dsp/statistics.h"
#include "dsp/types.h"
#include "dsp/vector.h"
#include "dsp/window.h"
#include "dsp/fft.h"
#include "dsp/filter_fir.h"
#include "dsp/filter_iir.h"
#include "dsp/tone.h"
#include "dsp/tuner.h"
