/*
 * Decodes a command packet into a plain struct. The input is first copied into a zero-filled
 * buffer of fixed size, so field reads need no length checks, and the opcode then selects which
 * fields are filled. Guards and modes are recorded here, not judged.
 */
#include "sim/wz/command_packet.h"

#include <algorithm>

namespace sim::wz {
namespace {

// Entry 31 ends at byte 527, well inside the packet.
constexpr int kMaxEntries = 32;  // entries end where the rough-gain bytes begin

std::uint16_t U16(const std::array<std::uint8_t, kCommandBytes>& p, std::size_t at) {
  return static_cast<std::uint16_t>(p[at] | p[at + 1] << 8);
}

std::uint32_t U32(const std::array<std::uint8_t, kCommandBytes>& p, std::size_t at) {
  return U16(p, at) | static_cast<std::uint32_t>(U16(p, at + 2)) << 16;
}

}  // namespace

CommandPacket ParseCommand(std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, kCommandBytes> p{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), kCommandBytes), p.begin());
  CommandPacket c;
  c.bytes = p;
  c.opcode = p[0];
  switch (c.opcode) {
    case kConfigure:
    case kSelfCalSweep: {
      c.mode = U16(p, 4);
      // Byte 16 is also the first front-end byte of entry 0; the mode tells which reading applies,
      // and both are stored.
      c.stopBits = p[16] & 0x03;
      c.skippedPoints = U16(p, 8);
      c.pointsPerStep = U16(p, 10);
      const int entries = std::min<int>(U16(p, 6), kMaxEntries);
      for (int i = 0; i < entries; ++i) {
        const std::size_t at = 16 + 16 * static_cast<std::size_t>(i);
        // Widening before the multiplication matters: 65535 x 65535 does not fit in an int. Two
        // entries of 10 x 5 and 4 x 3 sum to 62.
        c.sweepBlocks += std::uint64_t{U16(p, at + 10)} * U16(p, at + 12);
        SweepGroup g;
        std::copy_n(p.begin() + static_cast<std::ptrdiff_t>(at), 4, g.frontEnd.begin());
        g.loWord = U16(p, at + 4);
        g.ifWord = U16(p, at + 6);
        g.stepWord = U16(p, at + 8);
        g.blocksPerStep = U16(p, at + 10);
        g.steps = U16(p, at + 12);
        c.groups.push_back(g);
      }
      break;
    }
    case kReadFlashPage:
      c.page = U16(p, 4);
      break;
    case kWriteFlashPage:
      c.page = U16(p, 4);
      c.writeGuard = U16(p, 6);
      std::copy_n(p.begin() + 16, c.pageData.size(), c.pageData.begin());
      break;
    case kEraseFlash:
      c.eraseGuard = U32(p, 4);
      break;
    case kPortConfig:
      c.portWord = U32(p, 16);
      break;
    case kPowerState:
      c.powerState = p[4];
      break;
    // An opcode without fields of its own leaves just the opcode and the raw bytes set.
    default:
      break;
  }
  return c;
}

}  // namespace sim::wz
