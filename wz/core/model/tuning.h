#pragma once

// How the unit tunes, which the plans and the commands that carry them out
// share: the grid a fixed LO sits on, the steps the WZ50C/50D's tuning words
// count, and where the directly sampled band zero ends. One value each, so
// that a plan and the command that tunes the unit cannot disagree.

namespace wz {

// The grid of a fixed LO: an I/Q, audio or real-time stream's, the WZ50A's
// narrow sweep's; every model's tracking-generator sweep starts on the
// coarser one.
inline constexpr double kLOGrid50A = 400e3;
inline constexpr double kLOGrid50CD = 800e3;

// The WZ50C/50D's command entries: the IF word counts 5 MHz, the LO word
// 400 kHz.
inline constexpr double kIFWordUnit50CD = 5e6;
inline constexpr double kLOWordUnit50CD = 400e3;

// Below these a WZ50C (WZ50D) stream samples band zero directly.
inline constexpr double kBandZeroTop50C = 16e6;
inline constexpr double kBandZeroTop50D = 20e6;

// A tracking-generator sweep whose first step lies below this starts in
// band zero, on every model.
inline constexpr double kTgBandZeroTop = 15e6;

}  // namespace wz
