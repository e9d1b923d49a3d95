#include "sim/wz/data_pair.h"

#include <bit>
#include <cstring>

namespace sim::wz {
namespace {

constexpr int kEndMarkerWord = 4;
constexpr int kDiagSlotWord = 6;
constexpr int kDiagValueWord = 7;
constexpr int kHeaderWords = 16;
constexpr int kFrameWord = 16368;
constexpr int kCalWord = 16370;
constexpr int kOverflowWord = 16371;
constexpr int kFpgaLowWord = 16372;
constexpr int kFpgaHighWord = 16373;
constexpr int kTriggerCounterWord = 16374;
constexpr int kTriggerPositionWord = 16375;

void PutWord(std::vector<std::uint8_t>& buffer, int block, int word, std::uint16_t value) {
  const std::size_t at = static_cast<std::size_t>(block) * kBlockBytes + 2 * word;
  buffer[at] = static_cast<std::uint8_t>(value);
  buffer[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Copies whole words at once: a pair is half a megabyte, and word-by-word
// stores made building one the slowest part of a stream under a sanitizer.
void PutWords(std::vector<std::uint8_t>& buffer, int block, int firstWord,
              std::span<std::uint16_t> words) {
  if constexpr (std::endian::native == std::endian::big) {
    for (auto& w : words) w = static_cast<std::uint16_t>(w << 8 | w >> 8);
  }
  const std::size_t at = static_cast<std::size_t>(block) * kBlockBytes + 2 * firstWord;
  std::memcpy(buffer.data() + at, words.data(), words.size_bytes());
}

void WriteBlock(std::vector<std::uint8_t>& buffer, int block, int timeIndex,
                const PairFields& f, std::span<const std::int16_t, kSamplesPerPair> samples) {
  PutWord(buffer, block, kDiagSlotWord, f.diagSlot);
  PutWord(buffer, block, kDiagValueWord, f.diagValue);

  std::array<std::uint16_t, kPackedWords> packed;
  PackBlockSamples(samples.subspan(static_cast<std::size_t>(timeIndex) * kSamplesPerBlock)
                       .first<kSamplesPerBlock>(),
                   packed);
  PutWords(buffer, block, kHeaderWords, packed);

  PutWord(buffer, block, kFrameWord, f.frame[timeIndex]);
  PutWord(buffer, block, kCalWord, f.calCounter);
  PutWord(buffer, block, kOverflowWord, f.overflowCounter);
  PutWord(buffer, block, kFpgaLowWord, static_cast<std::uint16_t>(f.fpgaWord));
  PutWord(buffer, block, kFpgaHighWord, static_cast<std::uint16_t>(f.fpgaWord >> 16));
  PutWord(buffer, block, kTriggerCounterWord, f.triggerCounter[timeIndex]);
  PutWord(buffer, block, kTriggerPositionWord, f.triggerPosition[timeIndex]);
}

}  // namespace

void PackBlockSamples(std::span<const std::int16_t, kSamplesPerBlock> samples,
                      std::span<std::uint16_t, kPackedWords> words) {
  constexpr int kGroups = kSamplesPerBlock / 8;
  for (int g = 0; g < kGroups; ++g) {
    const auto* s = samples.data() + 8 * g;
    auto* w = words.data() + 7 * g;
    const auto first = static_cast<std::uint16_t>(s[0]);
    for (int i = 0; i < 7; ++i) {
      const auto top = static_cast<std::uint16_t>(static_cast<std::uint16_t>(s[i + 1]) & 0xFFFC);
      w[i] = static_cast<std::uint16_t>(top | ((first >> (14 - 2 * i)) & 0x3));
    }
  }
}

DataPair BuildPair(const PairFields& fields, std::span<const std::int16_t, kSamplesPerPair> samples) {
  DataPair pair;
  BuildPairInto(fields, samples, pair);
  return pair;
}

void BuildPairInto(const PairFields& fields, std::span<const std::int16_t, kSamplesPerPair> samples,
                   DataPair& pair) {
  // The words no block writes are zero.
  pair.buffer1.assign(kBufferBytes, 0);
  pair.buffer2.assign(kBufferBytes, 0);
  for (int k = 0; k < kBlocksPerBuffer; ++k) {
    WriteBlock(pair.buffer1, k, 2 * k, fields, samples);
    WriteBlock(pair.buffer2, k, 2 * k + 1, fields, samples);
  }
  if (fields.endMarker) MarkEnd(pair);
}

void MarkEnd(DataPair& pair) {
  PutWord(pair.buffer1, kBlocksPerBuffer - 1, kEndMarkerWord, 1);
  PutWord(pair.buffer2, kBlocksPerBuffer - 1, kEndMarkerWord, 1);
}

}  // namespace sim::wz
