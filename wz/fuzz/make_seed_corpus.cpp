// Writes the seed corpora of the wz fuzz targets from the simulated unit:
//   wz_fuzz_seeds <corpus folder>
// Pair seeds are the headers and trailers of pairs the simulated unit builds
// (pair_decoder_fuzz.cpp); calibration seeds damage the simulated unit's
// calibration (calibration_fuzz.h). Run it again when a format or the
// simulator changes, and commit the result; the seeds are small on purpose.

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "platform/fuzz/seed_writer.h"
#include "sim/wz/data_pair.h"

namespace {

namespace fs = std::filesystem;
using platform_fuzz::SeedBytes;
using platform_fuzz::WriteSeed;

constexpr std::uint8_t kWz50d = 1;
constexpr std::uint8_t kExpectingTriggers = 2;
constexpr int kHeaderBytes = 32;
constexpr int kTrailerAt = sim::wz::kBlockBytes - kHeaderBytes;

// The headers and trailers of a built pair, in the fuzz target's order.
void AppendEdges(SeedBytes& seed, const sim::wz::DataPair& pair) {
  for (int t = 0; t < sim::wz::kBlocksPerPair; ++t) {
    const std::vector<std::uint8_t>& buffer = t % 2 == 0 ? pair.buffer1 : pair.buffer2;
    const std::uint8_t* block = buffer.data() + static_cast<std::size_t>(t / 2) * sim::wz::kBlockBytes;
    seed.insert(seed.end(), block, block + kHeaderBytes);
    seed.insert(seed.end(), block + kTrailerAt, block + kTrailerAt + kHeaderBytes);
  }
}

sim::wz::DataPair Pair(const sim::wz::PairFields& fields) {
  static const std::vector<std::int16_t> silence(sim::wz::kSamplesPerPair, 0);
  return sim::wz::BuildPair(fields, std::span<const std::int16_t, sim::wz::kSamplesPerPair>(silence));
}

sim::wz::PairFields Frames(std::uint16_t first) {
  sim::wz::PairFields f;
  for (int t = 0; t < sim::wz::kBlocksPerPair; ++t) {
    f.frame[static_cast<std::size_t>(t)] = static_cast<std::uint16_t>(first + t);
  }
  f.diagSlot = 4;
  f.diagValue = 480;
  f.fpgaWord = 0x12345678;
  return f;
}

void PairSeeds(const fs::path& folder) {
  // Three pairs: the first records the counters, the second has an overflow,
  // a calibration change and a trigger in every other block (the last one
  // beyond the pair), the third ends the stream.
  SeedBytes seed{kExpectingTriggers};
  sim::wz::PairFields first = Frames(0);
  AppendEdges(seed, Pair(first));
  sim::wz::PairFields second = Frames(16);
  second.overflowCounter = 1;
  second.calCounter = 1;
  std::uint16_t count = 0;
  for (int t = 0; t < sim::wz::kBlocksPerPair; ++t) {
    if (t % 2 == 1) ++count;
    second.triggerCounter[static_cast<std::size_t>(t)] = count;
    second.triggerPosition[static_cast<std::size_t>(t)] = static_cast<std::uint16_t>(t == 15 ? 18680 : 100 * t);
  }
  AppendEdges(seed, Pair(second));
  sim::wz::PairFields third = Frames(32);
  third.overflowCounter = 1;
  third.calCounter = 1;
  third.triggerCounter.fill(count);
  sim::wz::DataPair last = Pair(third);
  sim::wz::MarkEnd(last);
  AppendEdges(seed, last);
  WriteSeed(folder, "triggered_stream", seed);

  // A WZ50D's single pair with a framing error (frames out of order).
  sim::wz::PairFields broken = Frames(0);
  broken.frame[5] = 99;
  SeedBytes wz50d{kWz50d};
  AppendEdges(wz50d, Pair(broken));
  WriteSeed(folder, "wz50d_framing_error", wz50d);
}

// One patch of calibration_fuzz.h: offset, length, bytes.
SeedBytes Patch(std::uint32_t offset, const void* bytes, std::uint8_t length) {
  SeedBytes patch(5 + length);
  std::memcpy(patch.data(), &offset, 4);
  patch[4] = length;
  std::memcpy(patch.data() + 5, bytes, length);
  return patch;
}

SeedBytes Prefixed(std::uint8_t model, SeedBytes patch) {
  patch.insert(patch.begin(), model);
  return patch;
}

void CalibrationSeeds(const fs::path& corpus) {
  const fs::path a = corpus / "wz_calibration_50a";
  const fs::path c = corpus / "wz_calibration_50c";
  const std::uint32_t erased = 0xFFFFFFFF;
  const float hot = 500.0f;
  WriteSeed(a, "intact", SeedBytes{});
  // An erased trigger delay and a temperature out of order.
  SeedBytes a1 = Patch(397216, &erased, 4);
  const SeedBytes a2 = Patch(397188, &hot, 4);
  a1.insert(a1.end(), a2.begin(), a2.end());
  WriteSeed(a, "erased_trigger_delay", a1);
  // Erased tables: the unit was never calibrated.
  WriteSeed(a, "uncalibrated", Patch(256, &erased, 4));

  for (std::uint8_t model = 0; model < 3; ++model) {
    WriteSeed(c, "intact_" + std::to_string(model), SeedBytes{model});
  }
  // WZ50C revision 2: an erased calibration temperature and trigger delay.
  SeedBytes c1 = Patch(600876 + 8, &erased, 4);
  const SeedBytes c2 = Patch(600924, &erased, 4);
  c1.insert(c1.end(), c2.begin(), c2.end());
  WriteSeed(c, "erased_temperature_50c", Prefixed(1, c1));
  // WZ50D: a stored checksum that does not match, a core band bias word
  // erased.
  SeedBytes d1 = Patch(676264, &hot, 4);
  const SeedBytes d2 = Patch(768, &erased, 2);
  d1.insert(d1.end(), d2.begin(), d2.end());
  WriteSeed(c, "damaged_50d", Prefixed(2, d1));
}

void WriteSeeds(const fs::path& corpus) {
  PairSeeds(corpus / "wz_pair_decoder");
  CalibrationSeeds(corpus);
}

}  // namespace

int main(int argc, char** argv) { return platform_fuzz::SeedGeneratorMain(argc, argv, WriteSeeds); }
