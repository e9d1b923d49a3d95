#pragma once

// The data a WZ50 sends: pairs of two 256 KiB buffers, buffer 1 on endpoint
// 0x81 and buffer 2 on 0x82, each of 8 blocks of 32 KiB; in time order the
// blocks alternate buffer 1 block 0, buffer 2 block 0, buffer 1 block 1, ...
//
// A block is 16384 little-endian 16-bit words: a 16-word header (word 4 bit 0
// marks the last block of a buffer after the stream stopped, words 6 and 7 a
// diagnostic slot and its value), 18688 samples of 14 bits packed into 16352
// words, and a 16-word trailer (16368 frame counter, 16370 calibration-state
// counter, 16371 overflow counter, 16372..16373 FPGA word low word first,
// 16374 trigger counter, 16375 trigger position within the block).
//
// Samples are packed 8 to 7 words: samples 1..7 travel in the top 14 bits of
// words 0..6, and sample 0's 14 bits are spread over the words' low 2 bits,
// its top two in word 0.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace sim::wz {

inline constexpr int kBlockWords = 16384;
inline constexpr int kBlockBytes = 2 * kBlockWords;
inline constexpr int kPackedWords = 16352;
inline constexpr int kSamplesPerBlock = 18688;
inline constexpr int kBlocksPerBuffer = 8;
inline constexpr int kBlocksPerPair = 2 * kBlocksPerBuffer;
inline constexpr int kBufferBytes = kBlocksPerBuffer * kBlockBytes;
inline constexpr int kSamplesPerPair = kBlocksPerPair * kSamplesPerBlock;

// Packs one block's samples, keeping their top 14 bits.
void PackBlockSamples(std::span<const std::int16_t, kSamplesPerBlock> samples,
                      std::span<std::uint16_t, kPackedWords> words);

// The header and trailer values of one pair; per-block arrays in time order.
struct PairFields {
  std::array<std::uint16_t, kBlocksPerPair> frame{};
  std::array<std::uint16_t, kBlocksPerPair> triggerCounter{};
  std::array<std::uint16_t, kBlocksPerPair> triggerPosition{};
  std::uint16_t calCounter = 0;
  std::uint16_t overflowCounter = 0;
  std::uint32_t fpgaWord = 0;
  std::uint16_t diagSlot = 0;
  std::uint16_t diagValue = 0;
  bool endMarker = false;
};

struct DataPair {
  std::vector<std::uint8_t> buffer1;
  std::vector<std::uint8_t> buffer2;
};

// A pair of 299008 samples in time order with `fields` in every block's
// header and trailer (the end marker only in each buffer's last block).
DataPair BuildPair(const PairFields& fields, std::span<const std::int16_t, kSamplesPerPair> samples);
// The same, built into `pair`, whose buffers' storage is reused: a unit
// streams pairs by the thousand.
void BuildPairInto(const PairFields& fields, std::span<const std::int16_t, kSamplesPerPair> samples,
                   DataPair& pair);

// Marks a built pair as the last of its stream.
void MarkEnd(DataPair& pair);

}  // namespace sim::wz
