// Writes the seed corpus of the qra fuzz target:
//   qra_fuzz_seeds <corpus folder>
// Each seed picks a model and a status word, and damages the simulated
// generator's calibration (calibration_fuzz.cpp) where a unit's flash or a
// cache file may be damaged: erased values in the tables the lookups read.
// Run it again when the image layout changes, and commit the result; the
// seeds are small on purpose.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/fuzz/seed_writer.h"

namespace {

namespace fs = std::filesystem;
using platform_fuzz::SeedBytes;

constexpr uint8_t kQra50 = 0;
constexpr uint8_t kQra80 = 1;
constexpr uint32_t kErased = 0xFFFFFFFF;

// Temperature in the status word: 1/16 degrees C, bit 12 the sign.
uint16_t StatusWord(double celsius) {
  const auto magnitude = static_cast<uint16_t>(std::abs(celsius) * 16.0);
  return static_cast<uint16_t>(magnitude | (celsius < 0.0 ? 0x1000 : 0));
}

SeedBytes Seed(uint8_t model, double celsius) {
  const uint16_t word = StatusWord(celsius);
  return {model, static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)};
}

// Appends one patch: offset, length, bytes.
SeedBytes& Patch(SeedBytes& seed, uint32_t offset, const void* bytes, uint8_t length) {
  const auto* offsetBytes = reinterpret_cast<const uint8_t*>(&offset);
  seed.insert(seed.end(), offsetBytes, offsetBytes + 4);
  seed.push_back(length);
  const auto* patch = static_cast<const uint8_t*>(bytes);
  seed.insert(seed.end(), patch, patch + length);
  return seed;
}

void WriteSeeds(const fs::path& corpus) {
  const fs::path folder = corpus / "qra_calibration";
  platform_fuzz::WriteSeed(folder, "qra50_intact", Seed(kQra50, 25.0));
  platform_fuzz::WriteSeed(folder, "qra80_intact_cold", Seed(kQra80, -5.5));

  // QRA50: an erased slot temperature, level and flatness value.
  SeedBytes qra50 = Seed(kQra50, 40.0);
  Patch(qra50, 4 + 3 * 4, &kErased, 4);
  Patch(qra50, 28 + 100 * 16, &kErased, 4);
  Patch(qra50, 311500 + 4 * 33 * 4, &kErased, 4);
  platform_fuzz::WriteSeed(folder, "qra50_erased_values", qra50);

  // QRA80: an erased level, an erased I/Q offset by attenuator, and an
  // imbalance phase out of any range.
  SeedBytes qra80 = Seed(kQra80, 60.0);
  const float huge = 3e38f;
  Patch(qra80, 32 + 500 * 16, &kErased, 4);
  Patch(qra80, 1018112 + 8 * 20, &kErased, 4);
  Patch(qra80, 3547152 + 4 * 33 * 7, &huge, 4);
  platform_fuzz::WriteSeed(folder, "qra80_erased_values", qra80);
}

}  // namespace

int main(int argc, char** argv) { return platform_fuzz::SeedGeneratorMain(argc, argv, WriteSeeds); }
