#pragma once

// The data a WZ50 streams: pairs of two 256 KiB transfers read at the same
// time, buffer 1 from endpoint 0x81 and buffer 2 from 0x82, each of 8 blocks
// of 32 KiB. In time order the 16 blocks of a pair are buffer 1 block 0,
// buffer 2 block 0, buffer 1 block 1, ..., buffer 2 block 7.
//
// A block is 16384 little-endian u16 words: a 16-word header, 16352 words of
// packed 14-bit samples (1168 groups of 14 words, 18688 samples) and a
// 16-word trailer.

#include <cstdint>

#include "wz/core/model/sampling.h"

namespace wz {

inline constexpr int kBlockWords = 16384;
inline constexpr int kBlockBytes = 2 * kBlockWords;
inline constexpr int kHeaderWords = 16;
inline constexpr int kPackedWords = 16352;
inline constexpr int kSamplesPerBlock = 18688;

inline constexpr int kBlocksPerBuffer = 8;
inline constexpr int kBufferBytes = kBlocksPerBuffer * kBlockBytes;  // 256 KiB
inline constexpr int kBlocksPerPair = 2 * kBlocksPerBuffer;
inline constexpr int kSamplesPerPair = kBlocksPerPair * kSamplesPerBlock;  // 299008

// At the unit's 80 MS/s one pair spans 3.7376 ms.
inline constexpr double kPairSeconds = kSamplesPerPair / kSampleRate;

// Header words.
inline constexpr int kEndMarkerWord = 4;   // bit 0: the unit stopped streaming (last block of a buffer)
inline constexpr int kDiagSlotWord = 6;    // diagnostic slot 0..6
inline constexpr int kDiagValueWord = 7;   // its raw value

// Trailer words.
inline constexpr int kFrameCounterWord = 16368;     // block 0 of both buffers
inline constexpr int kCalCounterWord = 16370;       // buffer 2, block 7
inline constexpr int kOverflowCounterWord = 16371;  // buffer 2, block 0
inline constexpr int kFpgaLowWord = 16372;          // buffer 2, block 0
inline constexpr int kFpgaHighWord = 16373;
inline constexpr int kTriggerCounterWord = 16374;   // every block
inline constexpr int kTriggerPositionWord = 16375;  // every block

// Byte offset of the end-marker word of a buffer's last block.
inline constexpr int kEndMarkerByte = (kBlocksPerBuffer - 1) * kBlockBytes + 2 * kEndMarkerWord;

// The word `word` of block `block` of a buffer.
inline uint16_t BlockWord(const int16_t* buffer, int block, int word) {
  return static_cast<uint16_t>(buffer[block * kBlockWords + word]);
}

}  // namespace wz
