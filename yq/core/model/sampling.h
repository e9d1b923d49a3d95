#pragma once

// The stream a YQ70 sends, which the plans, engines and aux readers all
// reckon with: its rate, its sample format, its packets and the clock that
// stamps it. One value each, so that no two layers can disagree.

#include "instrument/transport/command_packets.h"

namespace yq {

// Complex samples a second, before any decimation.
inline constexpr double kSampleRate = 61.44e6;
// The converter's offset in counts, on both parts of every 16-bit sample the
// unit sends; the host takes it off.
inline constexpr int kConverterOffset = 576;

// Data packets: the command packets' data block of 8192 bytes, 2048 complex
// 16-bit samples (4 bytes each); an aux block fills one.
inline constexpr int kDataPacketBytes = instrument::kDataBlockBytes;
inline constexpr int kSamplesPerDataPacket = kDataPacketBytes / 4;

// The unit's 122.88 MHz clock, which stamps aux blocks, triggers and PPS
// edges: nanoseconds a tick (1e9 / 122.88e6) and ticks a sample.
inline constexpr double kTickNanos = 8.138020833333334;
inline constexpr double kTicksPerSample = 2.0;

}  // namespace yq
