// Writes the seed corpora of the qra fuzz targets:
//   qra_fuzz_seeds <corpus folder>
// Each calibration seed picks a model and a status word, and damages the
// simulated generator's calibration (calibration_fuzz.cpp) where a unit's
// flash or a cache file may be damaged: erased values in the tables the
// lookups read. VCO table seeds are tables as the flash holds them: erased,
// measured, and measured with rows a unit cannot hold. Run it again when a
// layout changes, and commit the result; the seeds are small on purpose.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/fuzz/seed_writer.h"
#include "qra/core/qra_api.h"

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

void CalibrationSeeds(const fs::path& corpus) {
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

// A measured VCO table: header, then per 20 MHz row (7480 + 20 j MHz) the
// core whose range holds the row and start codes inside the chip's ranges.
// Row 0 lies below the VCO and only marks the table as present.
SeedBytes VcoTable() {
  constexpr uint32_t kCoreAt = 0x004;
  constexpr uint32_t kCapacitorAt = 0x190;
  constexpr uint32_t kCurrentAt = 0x31C;
  constexpr double kCoreTops[] = {8600, 9800, 10800, 11960, 12900, 13900};
  SeedBytes table(0x800, 0xFF);
  table[0] = 1;
  table[1] = table[2] = table[3] = 0;
  for (int row = 0; row < qra::kVcoTableRows; ++row) {
    const double mhz = 7480.0 + 20.0 * row;
    int core = 1;
    for (const double top : kCoreTops) core += mhz >= top ? 1 : 0;
    table[kCoreAt + row] = static_cast<uint8_t>(core);
    table[kCapacitorAt + row] = static_cast<uint8_t>(180 - (row % 20) * 8);
    table[kCurrentAt + row] = static_cast<uint8_t>(140 + (row % 20) * 5);
  }
  return table;
}

void VcoTableSeeds(const fs::path& corpus) {
  const fs::path folder = corpus / "qra_vco_table";
  platform_fuzz::WriteSeed(folder, "erased", SeedBytes{});
  const SeedBytes measured = VcoTable();
  platform_fuzz::WriteSeed(folder, "measured", measured);
  // Cores no chip has (0, 8, 0xFF) in rows across the range.
  SeedBytes badCores = measured;
  badCores[0x004 + 10] = 0;
  badCores[0x004 + 200] = 8;
  badCores[0x004 + 395] = 0xFF;
  platform_fuzz::WriteSeed(folder, "measured_with_bad_cores", badCores);
  // Only the mark of row 0 written: every row erased.
  platform_fuzz::WriteSeed(folder, "mark_only", SeedBytes(measured.begin(), measured.begin() + 5));
}

void WriteSeeds(const fs::path& corpus) {
  CalibrationSeeds(corpus);
  VcoTableSeeds(corpus);
}

}  // namespace

int main(int argc, char** argv) { return platform_fuzz::SeedGeneratorMain(argc, argv, WriteSeeds); }
