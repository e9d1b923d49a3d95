// Data pairs as a WZ50 may stream them under any fault: an input is a stream
// of pairs whose block headers and trailers it overwrites. Byte 0 picks the
// model (bit 0: WZ50D) and whether the ports report external triggers (bit
// 1); then, per pair, 64 bytes per block in time order: the block's 16
// header words, then its 16 trailer words (fewer when the input ends; the
// rest stays as a healthy pair carries it). The samples stay those of the
// healthy pair: unpacking takes any word. Every pair is decoded the way the
// interface thread decodes it, and what the caller's thread reads afterwards
// must be usable.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "platform/assert/always_assert.h"
#include "sim/wz/data_pair.h"
#include "wz/core/data/data_block.h"
#include "wz/core/data/pair_decoder.h"
#include "instrument/base/clock_test_hooks.h"

namespace {

using namespace wz;

constexpr const char* kSource = "wz_pair_decoder";
constexpr std::size_t kEdgeBytes = 2 * kHeaderWords * sizeof(int16_t);  // header and trailer
constexpr std::size_t kPairInputBytes = kBlocksPerPair * kEdgeBytes;
constexpr int kTrailerFirstWord = kBlockWords - kHeaderWords;

// A healthy pair: consecutive frames, no triggers, silence.
const sim::wz::DataPair& HealthyPair() {
  static const sim::wz::DataPair pair = [] {
    sim::wz::PairFields fields;
    for (int t = 0; t < kBlocksPerPair; ++t) fields.frame[static_cast<std::size_t>(t)] = static_cast<uint16_t>(t);
    const std::vector<int16_t> silence(kSamplesPerPair, 0);
    return sim::wz::BuildPair(fields, std::span<const int16_t, kSamplesPerPair>(silence));
  }();
  return pair;
}

// The bytes of block t (time order) in a pair's buffers.
template <typename Pair>
auto* BlockBytes(Pair& pair, int t) {
  auto& buffer = t % 2 == 0 ? pair.buffer1 : pair.buffer2;
  return buffer.data() + static_cast<std::size_t>(t / 2) * kBlockBytes;
}

// Overwrites the headers and trailers of `pair` from `data`, restoring those
// of the healthy pair where the input has ended.
void ApplyEdges(sim::wz::DataPair& pair, const uint8_t* data, std::size_t size) {
  const sim::wz::DataPair& healthy = HealthyPair();
  constexpr std::size_t kHalf = kEdgeBytes / 2;
  for (int t = 0; t < kBlocksPerPair; ++t) {
    for (const std::size_t wordAt : {std::size_t{0}, std::size_t{kTrailerFirstWord}}) {
      uint8_t* at = BlockBytes(pair, t) + 2 * wordAt;
      std::memcpy(at, BlockBytes(healthy, t) + 2 * wordAt, kHalf);
      const std::size_t n = std::min(size, kHalf);
      std::memcpy(at, data, n);
      data += n;
      size -= n;
    }
  }
}

void CheckReadable(PairDecoder& decoder) {
  const Diagnostics d = decoder.GetDiagnostics();
  for (const float v : {d.temperature, d.a, d.b, d.c, d.d}) ALWAYS_ASSERT(kSource, std::isfinite(v));
  ALWAYS_ASSERT(kSource, decoder.TriggerCount() >= 0 && decoder.TriggerCount() <= PairDecoder::kMaxTriggers);
  ALWAYS_ASSERT(kSource, decoder.StreamNanoseconds() < 1'000'000'000u);
  static_cast<void>(decoder.FpgaWord());
  static_cast<void>(decoder.TakeStatus(0, wzNoError));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static bool clockFaked = (instrument::UseFakeClockForTesting(1'700'000'000'000'000'000ull, 0), true);
  static_cast<void>(clockFaked);
  static sim::wz::DataPair pair = HealthyPair();
  static std::vector<int16_t> samples(kSamplesPerPair);
  const bool wz50d = (data[0] & 1) != 0;
  const bool expectingTriggers = (data[0] & 2) != 0;
  ++data;
  --size;

  PairDecoder decoder(wz50d);
  decoder.ResetCounters();
  decoder.ResetStream();
  decoder.SetTriggerDelay(86);
  do {
    const std::size_t take = std::min(size, kPairInputBytes);
    ApplyEdges(pair, data, take);
    data += take;
    size -= take;
    const auto* buffer1 = reinterpret_cast<const int16_t*>(pair.buffer1.data());
    const auto* buffer2 = reinterpret_cast<const int16_t*>(pair.buffer2.data());
    decoder.Decode(buffer1, buffer2, samples.data());
    decoder.ParseExtTriggers(buffer1, buffer2, expectingTriggers);
    decoder.UpdateTimestamp();
    CheckReadable(decoder);
  } while (size > 0);
  return 0;
}
