#pragma once

// The FX3 boot program of a zr unit: the program a unit runs after power-up or
// a preset. It reads and rewrites the flash, loads the FPGA, reports its
// version and unloads itself to start the run program. It acts only on FX3
// commands (opcode 0xFF) and answers each read, version request, erase poll
// and FPGA poll with one 32 KiB reply, which the host takes with one transfer:
//   0xFD page       the 32 pages from `page` on
//   0xFC page       erase the 256-page sector holding `page`
//   0xF9            erase poll: bit 0 of the first byte set while erasing
//   0xFE page + 256 words   program one page
//   0xFB            load the FPGA: the answer (first byte 1 when the FPGA came
//                   up, 0 when not) waits for the host's first poll
//   0xFA + 31 key words     unload: the run program starts. The key words'
//                   bytes count 4, 5, ... 127; another key is ignored.
//   0xFF            version: the first word of the reply
// Erasing takes no time here, so the first poll finds it done.
//
// Not thread-safe: its owner guards it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/common/sparse_flash.h"

namespace sim::zr {

struct PageRange {
  std::size_t first = 0;
  std::size_t count = 0;
  bool Contains(std::size_t page) const { return page >= first && page - first < count; }
};

struct BootFaults {
  // The FPGA never comes up: the load answers 0.
  bool fpgaNeverBoots = false;
  // Reads starting in these pages fail: the reply is an error, not data.
  std::optional<PageRange> failFlashReads;
};

struct BootReply {
  bool failed = false;
  std::vector<std::uint8_t> bytes;  // 32 KiB unless failed
};

// What one packet made the boot program do.
struct BootResult {
  std::vector<BootReply> replies;
  bool fpgaLoadStarted = false;
  bool runProgramStarted = false;
};

class BootProgram {
 public:
  static constexpr std::size_t kReplyBytes = 32768;

  BootProgram(std::uint32_t version, SparseFlash& flash) : version_(version), flash_(flash) {}

  void SetFaults(const BootFaults& faults) { faults_ = faults; }

  BootResult Execute(std::span<const std::uint8_t> packet);

  // The answer to the first poll after an FPGA load started.
  BootReply FpgaLoadAnswer() const;
  bool FpgaComesUp() const { return !faults_.fpgaNeverBoots; }

 private:
  BootReply ReadPages(std::size_t firstPage) const;

  const std::uint32_t version_;
  SparseFlash& flash_;
  BootFaults faults_;
};

}  // namespace sim::zr
