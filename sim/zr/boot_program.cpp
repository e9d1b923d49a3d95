/*
 * Carries out the FX3 commands of a packet against the flash and tells the caller what came of
 * them. Execute changes the flash as it reads and gathers replies in command order, while an FPGA
 * load or an unload is merely flagged in BootResult for the caller to act on.
 */
#include "sim/zr/boot_program.h"

#include "sim/common/command_words.h"

namespace sim::zr {
namespace {

constexpr std::uint8_t kEraseDone = 0xF9;
constexpr std::uint8_t kUnload = 0xFA;
constexpr std::uint8_t kLoadFpga = 0xFB;
constexpr std::uint8_t kBootEraseSector = 0xFC;
constexpr std::uint8_t kBootReadPages = 0xFD;
constexpr std::uint8_t kProgramPage = 0xFE;
constexpr std::uint8_t kBootVersion = 0xFF;

constexpr std::size_t kPageWords = SparseFlash::kPageBytes / 4;
// 31 words are the 124 bytes at positions 4 to 127, right after the command word.
constexpr std::size_t kUnloadKeyWords = 31;

// The unload key: bytes 4 .. 127 of the command hold their own positions.
bool IsUnloadKey(std::span<const std::uint8_t> key) {
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (key[i] != 4 + i) return false;
  }
  return true;
}

BootReply Reply() { return {false, std::vector<std::uint8_t>(BootProgram::kReplyBytes)}; }

}  // namespace

BootResult BootProgram::Execute(std::span<const std::uint8_t> packet) {
  BootResult result;
  WordReader words(packet);
  while (!words.AtEnd()) {
    const std::uint32_t word = words.Next();
    if (Opcode(word) != kFx3Opcode) continue;
    const std::uint16_t page = Argument(word);
    switch (SubArgument(word)) {
      case kBootReadPages:
        result.replies.push_back(ReadPages(page));
        break;
      case kBootEraseSector:
        flash_.EraseSector(page);
        break;
      case kEraseDone:
        result.replies.push_back(Reply());
        // An all-zero reply has bit 0 clear, which tells the host that no erase is running.
        break;
      case kProgramPage:
        // A page cut short ends the packet with the flash page untouched; replies gathered so far
        // are still returned.
        if (words.Remaining() < kPageWords) return result;
        flash_.Program(page, words.TakeBytes(kPageWords).first<SparseFlash::kPageBytes>());
        break;
      case kLoadFpga:
        result.fpgaLoadStarted = true;
        break;
      case kUnload:
        if (words.Remaining() < kUnloadKeyWords) return result;
        // The key words are consumed even when the key is wrong, so they are not taken for
        // commands and parsing resumes after them.
        if (!IsUnloadKey(words.TakeBytes(kUnloadKeyWords))) break;
        // The program is gone: what follows in the packet is never read.
        result.runProgramStarted = true;
        return result;
      case kBootVersion: {
        BootReply reply = Reply();
        StoreWord(reply.bytes.data(), version_);
        result.replies.push_back(std::move(reply));
        break;
      }
      default:
        break;
    }
  }
  return result;
}

BootReply BootProgram::FpgaLoadAnswer() const {
  BootReply reply = Reply();
  reply.bytes[0] = FpgaComesUp() ? 1 : 0;
  return reply;
}

BootReply BootProgram::ReadPages(std::size_t firstPage) const {
  // Only the starting page counts: with pages 100 to 103 failing, a 32-page read from page 90
  // still succeeds.
  if (faults_.failFlashReads && faults_.failFlashReads->Contains(firstPage)) return {true, {}};
  BootReply reply = Reply();
  flash_.Read(firstPage, reply.bytes);
  return reply;
}

}  // namespace sim::zr
