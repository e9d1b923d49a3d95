#include "sim/wz/data_pair.h"

#include <bit>
#include <cstring>
#include <utility>

namespace sim::wz {
namespace {

constexpr int kEndMarkerWord = 4;
constexpr int kDiagSlotWord = 6;
constexpr int kDiagValueWord = 7;
constexpr int kHeaderWords = 16;
constexpr int kTrailerWords = 16;
constexpr int kFrameWord = 16368;
constexpr int kCalWord = 16370;
constexpr int kOverflowWord = 16371;
constexpr int kFpgaLowWord = 16372;
constexpr int kFpgaHighWord = 16373;
constexpr int kTriggerCounterWord = 16374;
constexpr int kTriggerPositionWord = 16375;
static_assert(kHeaderWords + kPackedWords + kTrailerWords == kBlockWords);

void PutWord(std::vector<std::uint8_t>& buffer, int block, int word, std::uint16_t value) {
  const std::size_t at = static_cast<std::size_t>(block) * kBlockBytes + 2 * word;
  buffer[at] = static_cast<std::uint8_t>(value);
  buffer[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Copies whole words at once: a pair is half a megabyte, and word-by-word
// stores made building one the slowest part of a stream under a sanitizer.
void PutWords(std::vector<std::uint8_t>& buffer, int block, int firstWord,
              std::span<const std::uint16_t> words) {
  const std::size_t at = static_cast<std::size_t>(block) * kBlockBytes + 2 * firstWord;
  std::memcpy(buffer.data() + at, words.data(), words.size_bytes());
  if constexpr (std::endian::native == std::endian::big) {
    for (std::size_t i = at; i < at + words.size_bytes(); i += 2) std::swap(buffer[i], buffer[i + 1]);
  }
}

void WriteBlock(std::vector<std::uint8_t>& buffer, int block, int timeIndex, const PairFields& f,
                std::span<const std::uint16_t, kPackedWords> packed) {
  // Every word of the block is written here: those of the header and the
  // trailer that carry no field are zero.
  std::uint8_t* words = buffer.data() + static_cast<std::size_t>(block) * kBlockBytes;
  std::memset(words, 0, 2 * kHeaderWords);
  std::memset(words + 2 * (kBlockWords - kTrailerWords), 0, 2 * kTrailerWords);

  PutWord(buffer, block, kDiagSlotWord, f.diagSlot);
  PutWord(buffer, block, kDiagValueWord, f.diagValue);

  PutWords(buffer, block, kHeaderWords, packed);

  PutWord(buffer, block, kFrameWord, f.frame[timeIndex]);
  PutWord(buffer, block, kCalWord, f.calCounter);
  PutWord(buffer, block, kOverflowWord, f.overflowCounter);
  PutWord(buffer, block, kFpgaLowWord, static_cast<std::uint16_t>(f.fpgaWord));
  PutWord(buffer, block, kFpgaHighWord, static_cast<std::uint16_t>(f.fpgaWord >> 16));
  PutWord(buffer, block, kTriggerCounterWord, f.triggerCounter[timeIndex]);
  PutWord(buffer, block, kTriggerPositionWord, f.triggerPosition[timeIndex]);
}

// Whether two blocks' samples are the same. The first samples are compared
// first: under a sanitizer a memcmp checks both blocks whole even where
// they differ from the start.
bool SameSamples(std::span<const std::int16_t, kSamplesPerBlock> a,
                 std::span<const std::int16_t, kSamplesPerBlock> b) {
  return a[0] == b[0] && std::memcmp(a.data(), b.data(), a.size_bytes()) == 0;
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
  // WriteBlock writes every byte: a reused buffer is not zeroed first.
  pair.buffer1.resize(kBufferBytes);
  pair.buffer2.resize(kBufferBytes);
  std::array<std::uint16_t, kPackedWords> packed;
  for (int t = 0; t < kBlocksPerPair; ++t) {
    const auto block = samples.subspan(static_cast<std::size_t>(t) * kSamplesPerBlock).first<kSamplesPerBlock>();
    // A source that repeats block after block (a tone of whole cycles a
    // block) is packed once a pair.
    if (t == 0 || !SameSamples(block, samples.subspan(static_cast<std::size_t>(t - 1) * kSamplesPerBlock)
                                          .first<kSamplesPerBlock>())) {
      PackBlockSamples(block, packed);
    }
    WriteBlock(t % 2 == 0 ? pair.buffer1 : pair.buffer2, t / 2, t, fields, packed);
  }
  if (fields.endMarker) MarkEnd(pair);
}

void MarkEnd(DataPair& pair) {
  PutWord(pair.buffer1, kBlocksPerBuffer - 1, kEndMarkerWord, 1);
  PutWord(pair.buffer2, kBlocksPerBuffer - 1, kEndMarkerWord, 1);
}

}  // namespace sim::wz
