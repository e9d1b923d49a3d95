/*
 * Turns the packed words of a command list into a readable text file. The listing walks the whole
 * buffer as one run of words, with no mark where a packet ends. At each position the opcode picks
 * the line to print, and the decoder returns how many words the command spans, which is how far
 * the walk moves on. Opcode 0xFF has a second decoder that goes by the sub-argument.
 */
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <span>

#include "zr/core/transport/command_list.h"

namespace zr {

namespace {

using FilePtr = std::unique_ptr<FILE, decltype(&std::fclose)>;

// Lists one FX3 command (opcode 0xFF) and returns the words it spans.
size_t DumpFX3(FILE* f, uint32_t sub, uint32_t argument) {
  switch (sub) {
    case 0xFA: std::fprintf(f, "FX3 COMMAND: UNLOAD FX3\n"); return 1;
    case 0xFB: std::fprintf(f, "FX3 COMMAND: BOOT FPGA\n"); return 1;
    case 0xFC: std::fprintf(f, "FX3 COMMAND: CLEAR FLASH PAGE %" PRIu32 "\n", argument); return 1;
    case 0xFD: std::fprintf(f, "FX3 COMMAND: READ FLASH PAGE %" PRIu32 "\n", argument); return 1;
    case 0xFE:
      std::fprintf(f, "FX3 COMMAND: WRITE FLASH PAGE %" PRIu32 "\n", argument);
      // A page of 1024 bytes is 256 words, so with its header the command spans 257. Skipping them
      // keeps page contents from being listed as commands. This count is not clamped to the
      // buffer, but nothing here reads the data and the caller's loop ends once its index passes
      // the end.
      return 1 + 256;  // the page data
    case 0x53:
      std::fprintf(f, "FX3 COMMAND: STORE SENSOR DATA\n");
      for (int i = 0; i < 6; ++i) std::fprintf(f, "\tBLANK\n");
      return 7;
    default: return 1;
  }
}

// Lists the command starting at words[i] and returns the words it spans.
size_t DumpCommand(FILE* f, std::span<const uint32_t> words, size_t i, bool verbose) {
  // Example: 0x04020030 splits into opcode 0x04, sub 2 and argument 0x30, listed as a write of 2
  // values at address 48, in decimal.
  const uint32_t w = words[i];
  const uint32_t op = w >> 24;
  const uint32_t sub = (w >> 16) & 0xFF;
  const uint32_t arg = w & 0xFFFF;
  switch (op) {
    case 0x00:
      // The fill word 0x00000001 has the wait opcode, so it must be told apart here; 0x00000005
      // lists as a wait of 5 clocks.
      if (sub == 0 && arg == 1) {
        std::fprintf(f, "NOP\n");
      } else {
        std::fprintf(f, "WAIT CLOCKS = %" PRIu32 "\n", arg);
      }
      return 1;
    case 0x01: std::fprintf(f, "SYSTEM RESET\n"); return 1;
    case 0x02: std::fprintf(f, "SYSTEM POWER DOWN\n"); return 1;
    case 0x03: std::fprintf(f, "SYSTEM POWER ON\n"); return 1;
    case 0x04: {
      std::fprintf(f, "WRITE TO MEMORY: ADDR = %" PRIu32 ", Size = %" PRIu32 "\n", arg, sub);
      // A header at the end of the buffer may announce values past it.
      const size_t values = std::min<size_t>(sub, words.size() - i - 1);
      if (verbose) {
        for (size_t k = 0; k < values; ++k) {
          const uint32_t v = words[i + 1 + k];
          std::fprintf(f, "\tWord %zu: (Hex)%" PRIx32 " (Dec)%" PRIu32 "\n", k, v, v);
        }
      }
      // The values are skipped even when not printed, or they would be decoded as commands. With
      // 512 words, a header at index 510 announcing 4 values yields 1, so 2 is returned and the
      // walk ends at 512.
      return 1 + values;
    }
    case 0x10: std::fprintf(f, "INITIATE RT TRACE BUFFER XFER\n"); return 1;
    case 0x11: std::fprintf(f, "INITIATE RT FRAME SEGMENT XFER\n"); return 1;
    case 0x12: std::fprintf(f, "INITIATE FULL BAND IQ XFER\n"); return 1;
    case 0x13:
      std::fprintf(f, "INITIALIZE STREAMING IQ: DEC = %" PRIu32 ", NCO = %" PRIu32 "\n", sub, arg);
      return 1;
    case 0x15: std::fprintf(f, "INITIATE THZ SWEEP\n"); return 1;
    case 0x16: std::fprintf(f, "INITIATE DDR READ\n"); return 1;
    case 0x17: std::fprintf(f, "Request DDR Capture\n"); return 1;
    case 0x20: std::fprintf(f, "XFER RT TRACE: ADDR = %" PRIu32 "\n", sub); return 1;
    case 0x21: std::fprintf(f, "XFER RT FRAME\n"); return 1;
    case 0x22: std::fprintf(f, "XFER FULL BAND IQ: ADDR = %" PRIu32 "\n", sub); return 1;
    case 0x23: std::fprintf(f, "XFER STREAMING IQ\n"); return 1;
    case 0x24: std::fprintf(f, "XFER AUX DATA\n"); return 1;
    case 0x25: std::fprintf(f, "XFER THZ SWEEP: SEGMENT = %" PRIu32 "\n", sub); return 1;
    case 0x26: std::fprintf(f, "XFER DDR DATA\n"); return 1;
    case 0xFF: return DumpFX3(f, sub, arg);
    default: std::fprintf(f, "UNKNOWN COMMAND: CMD = %" PRIu32 "\n", op); return 1;
  }
}

}  // namespace

void CommandList::DumpCommandsToFile(const std::string& path, bool verbose) const {
  // An existing file is overwritten; the pointer closes the file on return and skips the close
  // when opening failed.
  FilePtr f(std::fopen(path.c_str(), "w"), &std::fclose);
  if (!f) return;
  const std::span<const uint32_t> words = packets_.Words();
  // Each decoder path must return at least 1, or this loop would never end.
  for (size_t i = 0; i < words.size();) i += DumpCommand(f.get(), words, i, verbose);
}

}  // namespace zr
