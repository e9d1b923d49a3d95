// Writes the seed corpora of the panel fuzz targets:
//   panel_fuzz_seeds <corpus folder>
// Each calibration seed sets the target's flags (calibration_fuzz.cpp) and
// damages the intact calibration files where a copied or cached file may be
// damaged: erased (0xFF) bytes in the qvx tables, erased doubles (NaN) among
// the block file's temperatures and levels, extreme tracking-generator
// levels. Each command-link seed is a serial text and the replies of one
// session (command_link_fuzz.cpp), written out from the protocol: a healthy
// unit whose EEPROM holds the intact qvx file, the ends of the temperature
// word, a reference that appears, and a unit that never answers. Run it
// again when a file layout or the session changes, and commit the result;
// the seeds are small on purpose.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "panel/core/temperature_corrections.h"
#include "panel/core/vt_corrections.h"
#include "panel/tests/calibration_files.h"
#include "platform/fuzz/seed_writer.h"

namespace {

namespace fs = std::filesystem;
using platform_fuzz::SeedBytes;

constexpr uint8_t kTemperatureModel = 0x01;
constexpr uint8_t kAllShort = 0x0E;
// The files follow each other in the target's patch offsets.
constexpr uint32_t kBlockAt = panel::kQvxFileBytes;
constexpr uint32_t kTgAt = kBlockAt + static_cast<uint32_t>(panel::kTemperatureFileBytes);

// Offset in the block file of double `index` of block `block`.
constexpr uint32_t BlockDouble(int block, int index) {
  return kBlockAt + static_cast<uint32_t>((block * panel::kBlockDoubles + index) * 8);
}
// The block temperature: the third of the scalars after the 104 leading
// doubles and the six tables.
constexpr int kTemperatureIndex = 104 + (panel::kLowBandSteps + panel::kHighBandSteps) * (panel::kAttenSteps + 2) + 2;

// Appends one patch of `length` bytes of `value`.
SeedBytes& Fill(SeedBytes& seed, uint32_t offset, uint8_t length, uint8_t value) {
  for (int b = 0; b < 4; ++b) seed.push_back(static_cast<uint8_t>(offset >> (8 * b)));
  seed.push_back(length);
  seed.insert(seed.end(), length, value);
  return seed;
}

void CalibrationSeeds(const fs::path& corpus) {
  const fs::path folder = corpus / "panel_calibration";
  platform_fuzz::WriteSeed(folder, "intact", SeedBytes{kTemperatureModel});
  platform_fuzz::WriteSeed(folder, "intact_without_temperature_model", SeedBytes{0});
  platform_fuzz::WriteSeed(folder, "all_files_short", SeedBytes{kTemperatureModel | kAllShort});

  // The qvx file: erased preamplifier shape, first attenuation row, gain
  // steps, reference levels and timebase.
  SeedBytes qvx{kTemperatureModel};
  Fill(qvx, 112, 16, 0xFF);
  Fill(qvx, 132, 32, 0xFF);
  platform_fuzz::WriteSeed(folder, "qvx_erased_tables", Fill(qvx, 2540, 12, 0xFF));

  // The block file: erased temperatures of the first and last bracketing
  // blocks and of the reference block, and an erased level.
  SeedBytes block{kTemperatureModel};
  Fill(block, BlockDouble(0, kTemperatureIndex), 8, 0xFF);
  Fill(block, BlockDouble(6, kTemperatureIndex), 8, 0xFF);
  Fill(block, BlockDouble(12, kTemperatureIndex), 8, 0xFF);
  platform_fuzz::WriteSeed(folder, "block_erased_temperatures_and_level", Fill(block, BlockDouble(6, 104), 8, 0xFF));

  // The tracking generator's file: its levels at the ends of their range.
  SeedBytes tg{0};
  Fill(tg, kTgAt + 68, 64, 0x80);
  platform_fuzz::WriteSeed(folder, "tg_extreme_levels", Fill(tg, kTgAt + 1032, 64, 0x7F));
}

// The serial text's length and the text, then the replies.
SeedBytes Session(const std::string& serial) {
  SeedBytes seed(1 + serial.size());
  seed[0] = static_cast<uint8_t>(serial.size());
  std::copy(serial.begin(), serial.end(), seed.begin() + 1);
  return seed;
}

// A two-byte reply, most significant byte first.
SeedBytes& Word(SeedBytes& seed, uint16_t word) {
  seed.push_back(static_cast<uint8_t>(word >> 8));
  seed.push_back(static_cast<uint8_t>(word));
  return seed;
}

void CommandLinkSeeds(const fs::path& corpus) {
  const fs::path folder = corpus / "panel_command_link";
  constexpr uint16_t k25Celsius = 25 * 16;
  // Both temperature reads, no external reference, then the EEPROM read
  // twice alike: the intact qvx file, erased flash behind it.
  SeedBytes healthy = Session("12345678");
  Word(Word(healthy, k25Celsius), k25Celsius).push_back(0);
  SeedBytes eeprom = panel_test::FlatQvxImage();
  eeprom.resize(4096, 0xFF);
  for (int pass = 0; pass < 2; ++pass) healthy.insert(healthy.end(), eeprom.begin(), eeprom.end());
  platform_fuzz::WriteSeed(folder, "healthy", healthy);

  // The highest and lowest temperature the 13-bit word says, then a
  // reference reported twice; nothing more.
  SeedBytes extremes = Session("00000042");
  Word(Word(extremes, 0x0FFF), 0x1000);
  extremes.push_back(1);
  extremes.push_back(1);
  platform_fuzz::WriteSeed(folder, "temperature_ends_and_reference", extremes);

  platform_fuzz::WriteSeed(folder, "silent_with_long_serial", Session("123456789012345"));
}

void WriteSeeds(const fs::path& corpus) {
  CalibrationSeeds(corpus);
  CommandLinkSeeds(corpus);
}

}  // namespace

int main(int argc, char** argv) { return platform_fuzz::SeedGeneratorMain(argc, argv, WriteSeeds); }
