#pragma once

// The unit's sampling, which every layer's arithmetic rests on: the plans'
// bin sizes, the engines' mixer steps and filter bands, the pair's duration,
// the I/Q rates the exports report. One value, so that they cannot disagree.

namespace wz {

// The ADC digitises the IF at 80 MS/s, real samples.
inline constexpr double kSampleRate = 80e6;

// A real stream at kSampleRate mixed to complex baseband: half as many
// complex samples a second, before any decimation.
inline constexpr double kComplexSampleRate = kSampleRate / 2;

}  // namespace wz
