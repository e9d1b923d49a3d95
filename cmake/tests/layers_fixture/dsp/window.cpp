#include "platform/assert/always_assert.h"
#include "dsp/detail/kernel.h"
#include "instrument/base/numeric.h"
