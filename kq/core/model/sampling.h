#pragma once

// The analyzers' IF sampling, which the plans' bin sizes, the engines' NCO
// steps and filter bands, and the I/Q rates the exports report all rest on:
// one value each, so that they cannot disagree.

namespace kq {

// The IF digitiser's normal sample clock, Hz.
inline constexpr double kSampleRateHz = 486111.1111111111;
// The alternate clock a slow sweep may switch to, Hz.
inline constexpr double kAlternateSampleRateHz = 468750.0;
// The normal clock in single precision, as the ARM build computes
// (486111.125 Hz).
inline constexpr float kSingleSampleRateHz = static_cast<float>(kSampleRateHz);

}  // namespace kq
