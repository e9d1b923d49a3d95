#pragma once

// Everything the signal-processing library offers, for the device libraries.

#include "dsp/types.h"
#include "dsp/vector.h"
