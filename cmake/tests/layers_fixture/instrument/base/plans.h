#pragma once

#include "dsp/fft.h"
#include "zr/core/zr_api.h"
