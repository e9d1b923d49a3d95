/*
 * Builds calibration files in memory, starting from zeroed bytes and filling in just the entries
 * that need another value. The offsets repeat the layouts the panel's readers expect, so both must
 * change together.
 */
#include "panel/tests/calibration_files.h"

#include <cstddef>
#include <cstring>

#include "panel/core/temperature_corrections.h"

namespace panel_test {

namespace {

// Least significant byte first; negative values keep their two's complement, so -100 is stored as
// 9C FF. Both bytes must lie inside the image.
void Put16(std::vector<std::uint8_t>& image, int offset, int value) {
  image[static_cast<std::size_t>(offset)] = static_cast<std::uint8_t>(value);
  image[static_cast<std::size_t>(offset) + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

std::vector<std::uint8_t> FlatQvxImage() {
  std::vector<std::uint8_t> image(3128, 0);
  // These 2304 bytes are four rows of 150 low-band and 426 high-band steps; 128 means zero in both
  // bands, though their scales differ.
  for (int i = 132; i < 2436; ++i) image[static_cast<std::size_t>(i)] = 128;  // 0 dB attenuation error
  // Each table has 51 entries; byte 2487 between them stays zero.
  for (int i = 0; i < 51; ++i) {
    image[static_cast<std::size_t>(2436 + i)] = 100;  // flatness 1.0
    image[static_cast<std::size_t>(2488 + i)] = 100;
  }
  Put16(image, 2544, 32768);
  Put16(image, 2546, 32768);
  Put16(image, 2548, 32768);
  return image;
}

std::vector<std::uint8_t> ZeroTemperatureFile() {
  std::vector<std::uint8_t> bytes(panel::kTemperatureFileBytes, 0);
  // The scalars follow the 104 leading doubles and the six tables.
  const std::size_t scalarsAt = 104 + (panel::kLowBandSteps + panel::kHighBandSteps) * (panel::kAttenSteps + 2);
  for (int b = 0; b < panel::kTemperatureBlocks; ++b) {
    // Block 6 gets 10 degrees C and block 12 gets 40.
    const double temperature = -20.0 + 5.0 * b;
    const std::size_t at = (static_cast<std::size_t>(b) * panel::kBlockDoubles + scalarsAt + 2) * 8;
    std::memcpy(&bytes[at], &temperature, sizeof temperature);  // little-endian host
  }
  return bytes;
}

std::vector<std::uint8_t> SteppedTemperatureFile() {
  std::vector<std::uint8_t> bytes = ZeroTemperatureFile();
  for (int b = 0; b < panel::kTemperatureBlocks; ++b) {
    const double level = b;
    // The level tables lie back to back from double 104, so one loop covers them all. At -2.5
    // degrees C, halfway between blocks 3 and 4, interpolation gives 3.5.
    for (int i = 0; i < (panel::kLowBandSteps + panel::kHighBandSteps) * panel::kAttenSteps; ++i) {
      std::memcpy(&bytes[(static_cast<std::size_t>(b) * panel::kBlockDoubles + 104 + i) * 8], &level, 8);
    }
  }
  return bytes;
}

std::vector<std::uint8_t> SteppedTgFile() {
  std::vector<std::uint8_t> file(3252, 0);
  // Each table is 222 two-byte entries, 444 bytes, so the last ends exactly at 3252. Values are
  // hundredths of a dB: bit 4 stores -1600.
  const int tables[5] = {1032, 1476, 1920, 2364, 2808};
  for (int bit = 0; bit < 5; ++bit) {
    for (int e = 0; e < 222; ++e) Put16(file, tables[bit] + 2 * e, -100 * (1 << bit));
  }
  return file;
}

}  // namespace panel_test
