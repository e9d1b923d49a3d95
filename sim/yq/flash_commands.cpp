/*
 * Decodes one flash command word and carries it out on the flash it was given. Reads append a
 * reply for the caller to send, while a program command also consumes its page data from the word
 * reader. Counts rise for failed reads too.
 */
#include "sim/yq/flash_commands.h"

#include <span>

namespace sim::yq {
namespace {

constexpr std::uint8_t kRead = 0xFD;
constexpr std::uint8_t kErase = 0xFC;
constexpr std::uint8_t kProgram = 0xFE;
constexpr std::size_t kPageWords = sim::SparseFlash::kPageBytes / 4;

}  // namespace

FlashCommands::Outcome FlashCommands::Execute(std::uint32_t word, sim::WordReader& words,
                                              std::vector<FlashReply>& replies) {
  // Compared as a whole word, so 0xFFFA with another low half ends as kUnknown.
  if (word == kBootToRunWord) return Outcome::kBootToRun;
  const std::size_t page = sim::Argument(word);
  switch (sim::SubArgument(word)) {
    case kRead: {
      ++counts_.reads;
      FlashReply reply;
      // Only the first page is tested: a read that starts before the range succeeds even if it
      // runs into it.
      if (faults_.failReads && faults_.failReads->Contains(page)) {
        reply.failed = true;
      } else {
        reply.bytes.resize(kFlashReplyBytes);
        flash_.Read(page, reply.bytes);
      }
      replies.push_back(std::move(reply));
      return Outcome::kDone;
    }
    case kErase:
      ++counts_.erases;
      flash_.EraseSector(page);
      return Outcome::kDone;
    case kProgram: {
      // A packet cut short carries no whole page: nothing is programmed.
      if (words.Remaining() < kPageWords) return Outcome::kUnknown;
      ++counts_.writes;
      // Takes the 256 data words out of the reader, so that they are not run as commands.
      const std::span<const std::uint8_t> bytes = words.TakeBytes(kPageWords);
      flash_.Program(page, bytes.first<sim::SparseFlash::kPageBytes>());
      return Outcome::kDone;
    }
    default:
      return Outcome::kUnknown;
  }
}

}  // namespace sim::yq
