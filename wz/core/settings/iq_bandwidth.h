#pragma once

// The I/Q bandwidths the unit's decimation stages can be set to, by
// decimation exponent e (decimation 2^e). Exponents 0..7 are the unit's own
// hardware stage; above 7 the host decimates further in software.

#include <cstdint>

namespace wz {

// The narrowest bandwidth (Hz) at exponent e; 100 Hz outside 0..13.
double GetMinIQBW(int32_t e);

// The widest bandwidth (Hz) at exponent e. At e = 0 the WZ50C and WZ50D pass
// 27 MHz (`wide`), the WZ50A 20 MHz; 20 MHz outside 0..13.
double GetMaxIQBW(int32_t e, bool wide);

}  // namespace wz
