#pragma once

// The two forms of the command protocol the analyzers' firmware speaks. The
// commands and their payloads are the same; what differs is how a frame is
// built, whether the host pauses after each command, how the data channel is
// set up and whether an open cycles the USB port. A link takes its dialect at
// construction and keeps it for life, so every command it sends is framed and
// paced the one way its firmware expects.

namespace kq {

struct LinkDialect {
  // Each frame starts with the ones' complement of the opcode, which the
  // older firmware checks before it acts on the command.
  bool opcodeComplement;
  // Milliseconds the host waits after each command (0: none) so that the
  // unit's command processor has finished before the next one arrives.
  int pauseAfterCommandMs;
  // The data channel's latency timer, ms: how long the bridge holds a short
  // packet before it sends it to the host.
  int dataLatencyMs;
  // The open sequence's set-up step power-cycles the USB port.
  bool cycleOnSetup;
  // The link carries the tracking-generator accessory's link.
  bool trackingGenerator;
};

// The x86-64 library's firmware.
inline constexpr LinkDialect kKqDialect{false, 5, 16, true, true};

}  // namespace kq
