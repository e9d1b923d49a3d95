/*
 * Splits a command packet between the instrument model and the words answered here, and appends
 * the resulting stream bytes to one output vector. Execute walks the packet command by command,
 * gathers neighbouring instrument commands into runs, and flushes a run before it handles an aux
 * fetch or a network word, so the output keeps the packet's order. The UDP mode register lives in
 * the instrument, so flash reads and Fragmented ask for it there.
 */
#include "sim/zr/udp_run_program.h"

#include <algorithm>

#include "sim/common/command_words.h"
#include "sim/zr/aux_block.h"

namespace sim::zr {
namespace {

constexpr std::uint8_t kWriteRegisters = 0x04;
constexpr std::uint8_t kFetchAux = 0x24;
constexpr std::uint8_t kNameFlashPage = 0x1E;
constexpr std::uint8_t kSendFlashPage = 0x2E;
constexpr std::uint8_t kSendDummyBlock = 0x2F;
constexpr std::uint8_t kStartLoop = 0x50;
constexpr std::uint8_t kStopLoop = 0x51;

constexpr std::uint16_t kUdpModeRegister = 0x001;
constexpr std::uint32_t kUdpModeFragmented = 1;
constexpr std::uint32_t kUdpModeFlashRead = 2;

constexpr std::size_t kUdpPageBytes = 8192;
constexpr std::size_t kFlashPagesPerUdpPage = kUdpPageBytes / SparseFlash::kPageBytes;

constexpr std::size_t kAuxStatusWordOffset = 4;
constexpr std::size_t kAuxIdentityOffset = 52;
constexpr std::uint32_t kAuxZR90Bit = 0x80000000u;

// Words one command occupies, its own included: a register write carries its
// values, and three FX3 commands their payloads. Needed to tell a command
// word from a value that happens to look like one.
std::size_t CommandWords(std::uint32_t word) {
  // A write of one register takes 2 words: the command and its value.
  if (Opcode(word) == kWriteRegisters) return 1 + SubArgument(word);
  if (Opcode(word) != kFx3Opcode) return 1;
  switch (SubArgument(word)) {
    case 0x53: return 7;    // store sensor data and six zero words
    case 0xFE: return 257;  // write flash page and its 1024 bytes
    case 0xFA: return 32;   // unload and its 31 payload words
    default: return 1;
  }
}

bool IsNetworkWord(std::uint8_t opcode) {
  switch (opcode) {
    case kNameFlashPage:
    case kSendFlashPage:
    case kSendDummyBlock:
    case kStartLoop:
    case kStopLoop:
      return true;
    default:
      return false;
  }
}

// The returned pointer holds only until out grows again, since resize may move the buffer.
std::uint8_t* NewBlock(std::vector<std::uint8_t>& out) {
  out.resize(out.size() + Instrument::kBlockBytes);
  return out.data() + out.size() - Instrument::kBlockBytes;
}

}  // namespace

UdpRunProgram::UdpRunProgram(Instrument& instrument, const SparseFlash& flash,
                             const NetworkedIdentity& identity, bool commandLoopRunning)
    : instrument_(instrument), flash_(flash), identity_(identity), commandLoopRunning_(commandLoopRunning) {}

void UdpRunProgram::Execute(std::span<const std::uint8_t> packet, std::vector<std::uint8_t>& out) {
  const std::size_t words = packet.size() / 4;
  auto wordAt = [&](std::size_t i) { return LoadWord(&packet[4 * i]); };
  // The length is cut at the packet's end: a 257-word flash write at word 500 of 512 counts as 12.
  // The index therefore lands exactly on words and never passes it.
  auto lengthAt = [&](std::size_t i) { return std::min(CommandWords(wordAt(i)), words - i); };

  std::size_t i = 0;
  if (commandLoopRunning_) {
    while (i < words && Opcode(wordAt(i)) != kStopLoop) i += lengthAt(i);
    // No stop word among the commands: the whole packet is skipped, and counted.
    if (i == words) {
      ++ignoredPackets_;
      return;
    }
  }
  // Start of the instrument commands not yet run; everything before it has been dealt with.
  std::size_t runStart = i;
  while (i < words) {
    const std::uint32_t word = wordAt(i);
    const std::size_t length = lengthAt(i);
    const std::uint8_t opcode = Opcode(word);
    if (opcode == kFetchAux || IsNetworkWord(opcode)) {
      // Flushed first, so that register writes earlier in the packet already hold when this word
      // is answered.
      RunOnInstrument(packet.subspan(4 * runStart, 4 * (i - runStart)), out);
      if (opcode == kFetchAux) {
        // Alone, so that the block it adds is known to be the aux block.
        if (instrument_.Execute(packet.subspan(4 * i, 4), out).auxBlocks == 1) {
          StampIdentity(std::span(out).last(kAuxBlockBytes));
        }
      } else {
        RunNetworkWord(word, out);
      }
      runStart = i + length;
    }
    i += length;
  }
  // The commands after the last fetch or network word; empty when the packet ends on one.
  RunOnInstrument(packet.subspan(4 * runStart, 4 * (words - runStart)), out);
}

void UdpRunProgram::RunOnInstrument(std::span<const std::uint8_t> commands, std::vector<std::uint8_t>& out) {
  if (!commands.empty()) instrument_.Execute(commands, out);
}

void UdpRunProgram::RunNetworkWord(std::uint32_t word, std::vector<std::uint8_t>& out) {
  switch (Opcode(word)) {
    case kNameFlashPage:
      flashPage_ = Argument(word);
      return;
    case kSendFlashPage:
      // Compared for equality, so the fragmentation value 1 does not enable flash reads. Naming a
      // page works in either mode.
      if (instrument_.Register(kUdpModeRegister) != kUdpModeFlashRead) {
        ++unhandledWords_;
        return;
      }
      // The UDP page number is scaled to the flash's own, smaller unit of addressing.
      flash_.Read(flashPage_ * kFlashPagesPerUdpPage, std::span(NewBlock(out), kUdpPageBytes));
      ++flashPagesSent_;
      return;
    case kSendDummyBlock: {
      std::uint8_t* block = NewBlock(out);
      // The first block is filled with 0, the second with 1. Restart does not set the number back.
      for (std::size_t k = 0; k < Instrument::kBlockBytes / 4; ++k) StoreWord(block + 4 * k, dummyBlocks_);
      ++dummyBlocks_;
      return;
    }
    case kStartLoop:  // the model repeats nothing by itself
      return;
    case kStopLoop:
      commandLoopRunning_ = false;
      return;
  }
}

void UdpRunProgram::StampIdentity(std::span<std::uint8_t> auxBlock) const {
  const std::uint32_t status = static_cast<std::uint32_t>(identity_.firmware.major) << 16 |
                               (identity_.firmware.revision & 0xFFFF);
  // Serial 12345678 is 0x00BC614E; on a ZR90C bit 31 makes it 0x80BC614E.
  const std::uint32_t identity = static_cast<std::uint32_t>(identity_.serial) | (identity_.zr90 ? kAuxZR90Bit : 0);
  StoreWord(&auxBlock[kAuxStatusWordOffset], status);
  StoreWord(&auxBlock[kAuxIdentityOffset], identity);
}

// The counts and the dummy block number run on across a restart.
void UdpRunProgram::Restart() {
  commandLoopRunning_ = false;
  flashPage_ = 0;
}

bool UdpRunProgram::Fragmented() const { return instrument_.Register(kUdpModeRegister) == kUdpModeFragmented; }

}  // namespace sim::zr
