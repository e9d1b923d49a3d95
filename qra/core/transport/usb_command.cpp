/*
 * Packs command words and converted samples into one fixed buffer, with the word count as both the
 * append position and the measure of room left. Both append methods check that room before they
 * write, and Clear resets the counts and the closing flag but leaves old words in place.
 */
#include "qra/core/transport/usb_command.h"

#include <cstring>

#include "dsp/variants/qra/sample_words.h"
#include "qra/core/transport/command_words.h"

namespace qra {

namespace {

// Bit 0 of a sample word is cleared: an odd low byte would make it a command.
constexpr uint32_t kSampleWordMask = 0xFFFFFFFEu;

}  // namespace

void USBCommand::Clear() {
  wordCount_ = 0;
  sampleCount_ = 0;
  sendAtNextPossible_ = false;
}

int USBCommand::WordsAvailable() const {
  if (!sendAtNextPossible_) {
    return kCapacityWords - wordCount_;
  }
  // With 8200 words held, 8 lie in the second block and 8184 still fit; on a boundary the answer
  // is 0, so a closed command never opens another block.
  const int intoBlock = wordCount_ % kBlockWords;
  return intoBlock == 0 ? 0 : kBlockWords - intoBlock;
}

int USBCommand::IQSpotsLeft() const {
  const int available = WordsAvailable();
  return available < 2 ? 0 : available - 1;
}

bool USBCommand::AddWords(const uint32_t* words, int n) {
  if (words == nullptr || n < 0 || n > WordsAvailable()) {
    return false;
  }
  if (n > 0) {
    std::memcpy(words_.data() + wordCount_, words, sizeof(uint32_t) * static_cast<size_t>(n));
  }
  wordCount_ += n;
  return true;
}

bool USBCommand::AddIQ(const Cplx32f* samples, Cplx16s offset, bool trigger, bool waveformID, int n) {
  if (n == 0) {
    return true;
  }
  if (samples == nullptr || n < 0 || n > kMaxSampleBlock || n > IQSpotsLeft()) {
    return false;
  }
  words_[static_cast<size_t>(wordCount_)] = GetSampleBlockHeader(static_cast<uint32_t>(n), trigger, waveformID);
  // Each sample fills one 32-bit word, starting just behind the header.
  DSP::Convert_OffsetMask_32fc16sc(samples, reinterpret_cast<Cplx16s*>(words_.data() + wordCount_ + 1), offset,
                                   kSampleWordMask, n);
  wordCount_ += 1 + n;
  sampleCount_ += n;
  return true;
}

}  // namespace qra
