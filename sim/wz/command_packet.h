#pragma once

// The unit's reading of the 1024-byte command packets on endpoint 0x01, from
// the protocol alone: opcode in byte 0, little-endian fields.
//   0  configure: 4 u16 mode (1 sweep, 2 or 3 stream, 6 tracking-generator
//      sweep), 6 u16 entry count, 16 entries of 16 bytes (10 u16 blocks per
//      step, 12 u16 step count); mode 2 with bit 0 or 1 of byte 16 stops a
//      stream; mode 6: 8 u16 points skipped in the first step, 10 u16
//      points per step
//   5  self-calibration sweep: one entry, answered like a sweep
//   17 read 64 KiB flash page (4 u16)
//   18 write 256-byte flash page (4 u16 page, 6 u16 guard, 16..271 data)
//   19 erase the flash (4 u32 guard)
//   20 preset: the unit restarts
//   21 port word (16 u32)
//   22 power state (byte 4)

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace sim::wz {

inline constexpr std::size_t kCommandBytes = 1024;

// The unit writes and erases its flash only with these in the packet. The
// values are this project's choice; the wz library must send the same.
inline constexpr std::uint16_t kFlashWriteGuard = 0xC35A;
inline constexpr std::uint32_t kFlashEraseGuard = 0x5AA5C33Cu;

enum Opcode : std::uint8_t {
  kConfigure = 0,
  kSelfCalSweep = 5,
  kReadFlashPage = 17,
  kWriteFlashPage = 18,
  kEraseFlash = 19,
  kPreset = 20,
  kPortConfig = 21,
  kPowerState = 22,
};

// One step group of a sweep as it stands in the packet (16 bytes from byte
// 16 on): front-end bytes, LO, IF and step words, blocks per step, steps.
struct SweepGroup {
  std::array<std::uint8_t, 4> frontEnd{};
  std::uint16_t loWord = 0;
  std::uint16_t ifWord = 0;
  std::uint16_t stepWord = 0;
  std::uint16_t blocksPerStep = 0;
  std::uint16_t steps = 0;
};

struct CommandPacket {
  std::uint8_t opcode = 0;
  std::uint16_t mode = 0;           // configure
  std::uint8_t stopBits = 0;        // configure: byte 16 & 3
  std::uint64_t sweepBlocks = 0;    // configure and self-calibration: sum of blocks x steps
  std::uint16_t skippedPoints = 0;  // configure: the tracking generator's points
  std::uint16_t pointsPerStep = 0;  //   skipped in the first step, and in each step
  std::vector<SweepGroup> groups;   // configure and self-calibration
  std::uint16_t page = 0;           // flash read and write
  std::uint16_t writeGuard = 0;     // flash write
  std::uint32_t eraseGuard = 0;     // erase
  std::uint32_t portWord = 0;       // port configuration
  std::uint8_t powerState = 0;      // power state
  std::array<std::uint8_t, 256> pageData{};  // flash write
  std::array<std::uint8_t, kCommandBytes> bytes{};  // the whole packet as read
};

// A packet shorter than 1024 bytes reads as if padded with zeros.
CommandPacket ParseCommand(std::span<const std::uint8_t> bytes);

}  // namespace sim::wz
