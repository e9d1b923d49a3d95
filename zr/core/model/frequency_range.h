#pragma once

// Frequencies the unit's RF path is built around, which the sweep, I/Q and
// real-time plans and the corrections all tune by. One value each.

namespace zr {

// The IF: the converted band sits this far above the LO, where the unit's
// NCO starts from.
inline constexpr double kIFHz = 125e6;

// Highest centre frequency (Hz) the preselector serves.
inline constexpr double kPreselectorTopHz = 645e6;

}  // namespace zr
