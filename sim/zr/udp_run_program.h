#pragma once

// The run program of a networked zr unit (ZR80C, ZR90C) as it reads command
// packets that arrive over UDP: the measuring words go to the transport-free
// instrument model (sim/zr/instrument.h); the words only the network program
// knows are answered here:
//   0x1E page: names a UDP page of flash (8 KiB, page u at flash byte u x 8192);
//   0x2E: sends that page as one 8192-byte block, while register 0x001 holds 2
//         (flash read over UDP enabled); otherwise the word is not acted on;
//   0x2F: sends one 8192-byte block of dummy data (a throughput test): every
//         32-bit word holds the block's number, counted from 0 per unit;
//   0x50 n: starts a command loop; taken without effect, as the model repeats
//         nothing by itself (the host's fetches drive every block);
//   0x51: stops the command loop.
// Register 0x001 also holds the fragmentation flag (1: 32 KiB payloads).
//
// A unit may still be running the command loop a former host started: it then
// takes no command until a packet carrying the stop word 0x51 arrives, and runs
// that packet from the stop word on.
//
// Aux blocks of the networked models carry the unit's identity in word 13
// (byte 52: serial number in bits 30-0, bit 31 set on a ZR90C) and the firmware
// major version and revision in the status word (bits 31-16 and 15-0).
//
// Not thread-safe: its owner guards it (the instrument guards itself).

#include <cstdint>
#include <span>
#include <vector>

#include "sim/common/sparse_flash.h"
#include "sim/zr/instrument.h"

namespace sim::zr {

struct NetworkedIdentity {
  bool zr90 = false;
  int serial = 0;  // 0 .. 2^31 - 1
  FirmwareVersion firmware;
};

class UdpRunProgram {
 public:
  UdpRunProgram(Instrument& instrument, const SparseFlash& flash, const NetworkedIdentity& identity,
                bool commandLoopRunning);

  // Runs the words of one packet and appends the stream bytes they make the
  // unit send to `out`.
  void Execute(std::span<const std::uint8_t> packet, std::vector<std::uint8_t>& out);

  // The unit restarted: no command loop, no flash page named.
  void Restart();

  bool Fragmented() const;
  bool CommandLoopRunning() const { return commandLoopRunning_; }
  std::uint64_t FlashPagesSent() const { return flashPagesSent_; }
  // Network words the program could not act on (a flash read while flash
  // reads are not enabled), and packets skipped while a command loop ran.
  std::uint64_t UnhandledWords() const { return unhandledWords_; }
  std::uint64_t IgnoredPackets() const { return ignoredPackets_; }

 private:
  // Runs a run of the instrument's own commands.
  void RunOnInstrument(std::span<const std::uint8_t> commands, std::vector<std::uint8_t>& out);
  // Answers one word of the network program.
  void RunNetworkWord(std::uint32_t word, std::vector<std::uint8_t>& out);
  void StampIdentity(std::span<std::uint8_t> auxBlock) const;

  Instrument& instrument_;
  const SparseFlash& flash_;
  const NetworkedIdentity identity_;
  bool commandLoopRunning_;
  std::uint16_t flashPage_ = 0;
  std::uint32_t dummyBlocks_ = 0;
  std::uint64_t flashPagesSent_ = 0;
  std::uint64_t unhandledWords_ = 0;
  std::uint64_t ignoredPackets_ = 0;
};

}  // namespace sim::zr
