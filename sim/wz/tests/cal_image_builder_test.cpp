/*
 * Checks the calibration images that BuildCalibrationImage makes, byte offset by byte offset,
 * against positions written out here by hand. The first test walks one table of offsets over the
 * four models, with marker values in the options that show which table a position belongs to. The
 * others cover the timebase list and the checksum, each changing one option at a time and building
 * the image again.
 */
#include "sim/wz/cal_image_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace sim::wz {
namespace {

template <typename T>
T Read(const std::vector<std::uint8_t>& image, std::size_t at) {
  // Copied out rather than read through a cast pointer, which the aliasing rules forbid for a byte
  // buffer. The bytes are taken in the host's order.
  T value;
  std::memcpy(&value, image.data() + at, sizeof value);
  return value;
}

// True when n bytes from `at` hold 0xFF, the value of erased flash. The range must lie inside the
// image, as nothing checks it.
bool Erased(const std::vector<std::uint8_t>& image, std::size_t at, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (image[at + i] != 0xFF) return false;
  }
  return true;
}

// Where each model's RF tables end and what follows them.
struct Layout {
  Model model;
  std::size_t size;
  std::size_t rfOffset;
  int rfPoints;        // all tables
  int arrays;          // attenuation x gain x temperature
  std::size_t ifOffset;
  std::size_t temperatureOffset;
  std::size_t triggerOffset;
  std::size_t uncalibratedMarker;  // erased in an uncalibrated image
  std::size_t markerBytes;
};

// The offsets depend on one another: for the WZ50A, 256 + 4 * 128 * 700 = 358656, the IF offset. A
// changed point count moves what follows.
const Layout kLayouts[] = {
    {Model::kWZ50A, 398384, 256, 700, 128, 358656, 397184, 397216, 256, 8},
    {Model::kWZ50C1, 603472, 876, 425, 192, 327276, 600876, 600924, 256, 32},
    {Model::kWZ50C2, 603472, 876, 425, 192, 327276, 600876, 600924, 256, 32},
    {Model::kWZ50D, 676268, 1816, 425, 192, 328216, 675544, 675592, 1480, 310},
};

TEST(CalImageBuilder, TablesLieWhereTheLayoutPutsThem) {
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(static_cast<int>(l.model));
    CalImageOptions options;
    options.model = l.model;
    options.serial = 12345678;
    options.firmware = 0x0203;
    options.rfValue = [](const RfCell& c) { return static_cast<float>(c.point + 1); };
    options.ifValue = -3.5f;
    options.triggerDelay = 90.25f;
    const std::vector<std::uint8_t> image = BuildCalibrationImage(options);
    ASSERT_EQ(image.size(), l.size);
    ASSERT_EQ(CalibrationImageSize(l.model), l.size);
    EXPECT_EQ(Read<std::int32_t>(image, 0), 12345678);
    EXPECT_EQ(Read<std::uint16_t>(image, 10), 0x0203);
    // The RF tables fill the space up to the IF tables exactly.
    EXPECT_EQ(l.rfOffset + 4u * l.arrays * l.rfPoints, l.ifOffset);
    EXPECT_EQ(Read<float>(image, l.rfOffset), 1.0f);
    // The last cell before the IF tables belongs to a later point than the first, so its value,
    // point + 1, exceeds 1.
    EXPECT_GT(Read<float>(image, l.ifOffset - 4), 1.0f);
    EXPECT_EQ(Read<float>(image, l.ifOffset), -3.5f);
    EXPECT_EQ(Read<float>(image, l.temperatureOffset), l.model == Model::kWZ50A ? 15.0f : 5.0f);
    // The temperature list ends where the trigger delay begins, so four bytes back is its last
    // entry.
    EXPECT_EQ(Read<float>(image, l.triggerOffset - 4), l.model == Model::kWZ50A ? 85.0f : 115.0f);
    EXPECT_EQ(Read<float>(image, l.triggerOffset), 90.25f);
    EXPECT_FALSE(Erased(image, l.uncalibratedMarker, l.markerBytes));

    options.calibrated = false;
    options.blankHeader = true;
    const std::vector<std::uint8_t> blank = BuildCalibrationImage(options);
    // The serial is still set in the options; a blank header leaves its bytes erased all the same.
    EXPECT_TRUE(Erased(blank, 0, 8));
    EXPECT_TRUE(Erased(blank, l.uncalibratedMarker, l.markerBytes));
  }
}

TEST(CalImageBuilder, WZ50CTimebaseListAndRatio) {
  CalImageOptions options;
  options.model = Model::kWZ50C2;
  options.oscillatorRatio = 1.0000012;
  options.timebaseCorrections = {1.000001, 1.000002};
  const std::vector<std::uint8_t> image = BuildCalibrationImage(options);
  EXPECT_EQ(Read<double>(image, 601408), 1.0000012);
  EXPECT_EQ(Read<double>(image, 601424 + 8), 1.000002);
  // Two corrections take 16 bytes, and the slot after them stays erased.
  EXPECT_TRUE(Erased(image, 601424 + 16, 8));
}

std::uint32_t SumFrom768(const std::vector<std::uint8_t>& image) {
  std::uint32_t sum = 0;
  // The last word summed, at 676260, ends where the stored checksum begins at 676264. The unsigned
  // sum wraps at 32 bits.
  for (std::size_t at = 768; at <= 676260; at += 4) sum += Read<std::uint32_t>(image, at);
  return sum;
}

TEST(CalImageBuilder, WZ50DChecksumCoversTheImageAfterTheTuningWords) {
  CalImageOptions options;
  options.model = Model::kWZ50D;
  const std::vector<std::uint8_t> image = BuildCalibrationImage(options);
  EXPECT_EQ(Read<std::uint32_t>(image, 676264), SumFrom768(image));
  EXPECT_EQ(Read<std::uint16_t>(image, 768), FixtureCoreBandBias(0));
  EXPECT_EQ(Read<std::uint16_t>(image, 256), 40000);
  EXPECT_TRUE(Erased(image, 258, 2));

  options.tuningWords = {40000, 40100, 40200};
  // The tuning words lie from 256 on, below the summed range, so the checksum must still match the
  // first image's sum.
  EXPECT_EQ(Read<std::uint32_t>(BuildCalibrationImage(options), 676264), SumFrom768(image));

  options.corruptChecksum = true;
  EXPECT_NE(Read<std::uint32_t>(BuildCalibrationImage(options), 676264), SumFrom768(image));

  options.corruptChecksum = false;
  options.withCoreBandBias = false;
  // 402 bytes are the 201 two-byte bias words.
  EXPECT_TRUE(Erased(BuildCalibrationImage(options), 768, 402));
}

}  // namespace
}  // namespace sim::wz
