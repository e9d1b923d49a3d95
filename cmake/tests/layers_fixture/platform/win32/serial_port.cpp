#include "platform/assert/always_assert.h"
#include "platform_on_dsp/ipp/ipp.h"
