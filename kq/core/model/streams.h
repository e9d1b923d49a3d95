#pragma once

// The nominal IF and the trace that the streaming modes report, alike in
// both builds.

namespace kq {

// The nominal IF, Hz: the streaming modes tune the LO this far above the
// centre, and the midrange grid lies this far below its LO steps.
inline constexpr double kNominalIFHz = 10.7e6;
// An I/Q or audio stream's trace: one packet's worth of points at the
// packet's bin.
inline constexpr int kStreamSweepLength = 512;
inline constexpr double kStreamBinHz = 390.625;

}  // namespace kq
