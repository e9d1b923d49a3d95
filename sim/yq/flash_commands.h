#pragma once

// The flash commands of a YQ70's FX3, served by either of its programs. A
// command is one word with 0xFF in its top byte, its kind in the next byte and
// a 16-bit page number in the low half:
//   0xFFFD page   read: the 32 pages (32 KiB) from `page` on, as one reply
//   0xFFFC page   erase the 256-page block that holds `page`
//   0xFFFE page   program `page` from the 256 words that follow
//   0xFFFA0003    boot-to-run: the boot program starts the run program
// The flash is the same 64 MiB NOR part as the zr units' (1 KiB pages, 256
// KiB erase blocks); the calibration image sits at page 4096.
//
// Not thread-safe: its owner guards it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/common/command_words.h"
#include "sim/common/sparse_flash.h"

namespace sim::yq {

inline constexpr std::size_t kCalibrationFirstPage = 4096;
inline constexpr std::size_t kCalibrationFlashOffset = kCalibrationFirstPage * sim::SparseFlash::kPageBytes;
inline constexpr std::size_t kFlashReplyBytes = 32768;

inline constexpr std::uint8_t kFx3Opcode = 0xFF;
inline constexpr std::uint32_t kBootToRunWord = 0xFFFA0003;

using sim::PageRange;

struct FlashFaults {
  // Reads starting in these pages fail: the reply is a stall, not data.
  std::optional<PageRange> failReads;
};

// What the flash commands did since the unit was made.
struct FlashCounts {
  int reads = 0;   // 32-page reads answered (or failed)
  int writes = 0;  // pages programmed
  int erases = 0;  // blocks erased
};

struct FlashReply {
  bool failed = false;
  std::vector<std::uint8_t> bytes;  // kFlashReplyBytes unless failed
};

class FlashCommands {
 public:
  explicit FlashCommands(sim::SparseFlash& flash) : flash_(flash) {}

  void SetFaults(const FlashFaults& faults) { faults_ = faults; }
  const FlashCounts& Counts() const { return counts_; }

  enum class Outcome {
    kUnknown,    // not a command of this set: nothing done
    kDone,       // done; a read appended its reply
    kBootToRun,  // the boot-to-run command
  };

  // Runs the FX3 command `word`, taking a program command's data from `words`.
  Outcome Execute(std::uint32_t word, sim::WordReader& words, std::vector<FlashReply>& replies);

 private:
  sim::SparseFlash& flash_;
  FlashFaults faults_;
  FlashCounts counts_;
};

}  // namespace sim::yq
