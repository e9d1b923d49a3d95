#pragma once

// The unit's clock and the streams it sends, which the plans, engines, aux
// readers and the device all reckon with. One value each, so that no two
// layers can disagree.

#include <cstdint>

namespace zr {

// The unit's 250 MHz clock: its converter samples at it, its own transforms
// (fast sweep, hardware real time, segmented captures) run at it, and it
// stamps aux blocks, triggers and PPS edges.
inline constexpr double kClockRate = 250e6;
inline constexpr int64_t kTicksPerSecond = 250'000'000;
inline constexpr int64_t kTickNanos = 1'000'000'000 / kTicksPerSecond;

// Complex samples a second of the native stream before any decimation: the
// base rate is what the unit sends over USB and what every host-side sweep
// and real-time transform runs at; the networked models send four times as
// many, which those captures decimate to the base rate.
inline constexpr double kBaseSampleRate = 50e6;
inline constexpr double kNetworkSampleRate = 200e6;
// The I/Q streams' LTE rate family, in place of the two above when a client
// asks for it: its clock ticks per sample are then no whole number.
inline constexpr double kLteBaseSampleRate = 61.44e6;
inline constexpr double kLteNetworkSampleRate = 122.88e6;

// The longest transform the unit computes itself.
inline constexpr int kMaxUnitFFTSize = 16384;

}  // namespace zr
