#pragma once

// One command for the unit: up to 1 MiB of stream words (command and sample
// words), sent in whole 32 KiB blocks of 8192 words. The transmit thread
// fills it from the entries of its queue and sends it when it is full, when
// the queue has run dry, or at a clear; a closed command is padded to its
// block with wait-0 words by the transport.
//
// The word storage is allocated once, at construction. One thread (the
// transmit thread).

#include <cstdint>
#include <vector>

#include "dsp/types.h"
#include "qra/core/model/command_stream.h"

namespace qra {

class USBCommand {
 public:
  static constexpr int kCapacityWords = 262144;

  USBCommand() : words_(kCapacityWords) {}

  void Clear();

  // Room for words: up to the capacity, or after SendAtNextPossible up to
  // the end of the current 8192-word block (none when the count is on a
  // block boundary).
  int WordsAvailable() const;
  // Room for sample words behind one header word; 0 when not even one fits.
  int IQSpotsLeft() const;

  // Appends the n words when all of them fit; otherwise appends nothing.
  // Returns whether they were appended.
  bool AddWords(const uint32_t* words, int n);

  // Appends one sample-block header and n sample words
  // (DSP::Convert_OffsetMask_32fc16sc with bit 0 cleared, so that no sample
  // reads as a command). n = 0 appends nothing. A block larger than
  // IQSpotsLeft() or than a header can announce (16383) is refused whole;
  // returns whether the block was appended.
  bool AddIQ(const Cplx32f* samples, Cplx16s offset, bool trigger, bool waveformID, int n);

  // Closes the command at the next block boundary.
  void SendAtNextPossible() { sendAtNextPossible_ = true; }

  const uint32_t* Words() const { return words_.data(); }
  int WordCount() const { return wordCount_; }
  int SampleCount() const { return sampleCount_; }

 private:
  std::vector<uint32_t> words_;
  int wordCount_ = 0;
  int sampleCount_ = 0;
  bool sendAtNextPossible_ = false;
};

}  // namespace qra
