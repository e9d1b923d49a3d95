#pragma once

// The frequencies a YQ70's front end can be asked to centre on.

namespace yq {

inline constexpr double kMinFreq = 9e3;
inline constexpr double kMaxFreq = 15e9;

}  // namespace yq
