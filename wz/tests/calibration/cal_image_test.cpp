/*
 * Builds simulated WZ50D calibration images and checks what the code reads back from them. The
 * first tests call free functions directly on the image bytes: word sum, checksum, header fields
 * and presence flags. The last one loads an image into Corrections50C, where Initialize must
 * succeed before Configure can derive a tuning value for a temperature.
 */
#include "wz/core/calibration/cal_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/wz/cal_image_builder.h"
#include "wz/core/calibration/corrections_50c.h"

namespace wz_test {
using namespace wz;
namespace {

// Takes the options by value, so setting the model here leaves the caller's copy free to be
// changed and built again.
std::vector<uint8_t> Image50D(sim::wz::CalImageOptions options = {}) {
  options.model = sim::wz::Model::kWZ50D;
  return sim::wz::BuildCalibrationImage(options);
}

TEST(CalImage, CheckSumWrapsAndIsZeroForNoWords) {
  const std::vector<uint8_t> words = {0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0, 0, 0, 0x10, 0, 0, 0};
  EXPECT_EQ(wz::CheckSum(words.data(), 0), 0u);
  EXPECT_EQ(wz::CheckSum(words.data(), -3), 0u);
  EXPECT_EQ(wz::CheckSum(words.data(), 2), 1u);  // 0xFFFFFFFF + 2 wraps
  EXPECT_EQ(wz::CheckSum(words.data(), 3), 0x11u);
}

TEST(CalImage, WZ50DChecksumCoversTheTablesButNotTheTuningWords) {
  const std::vector<uint8_t> good = Image50D();
  EXPECT_TRUE(ChecksumMatches50D(good.data()));
  // 676263 is the last byte of its 32-bit word (676264 is a multiple of 4), so a sum that stopped
  // one word early would miss this flip.
  for (size_t at : {size_t{768}, size_t{400000}, size_t{676263}}) {
    std::vector<uint8_t> changed = good;
    changed[at] ^= 0x01;
    EXPECT_FALSE(ChecksumMatches50D(changed.data())) << at;
  }
  std::vector<uint8_t> newTuningWord = good;
  // Slots are two bytes wide and start at byte 256, so this is the low byte of slot 1. The word
  // can change without the checksum being written again.
  newTuningWord[258] = 0x12;  // second tuning-word slot
  EXPECT_TRUE(ChecksumMatches50D(newTuningWord.data()));

  sim::wz::CalImageOptions corrupt;
  corrupt.corruptChecksum = true;
  EXPECT_FALSE(ChecksumMatches50D(Image50D(corrupt).data()));
}

TEST(CalImage, HeaderAndWZ50DPresenceFlags) {
  sim::wz::CalImageOptions options;
  options.serial = 12345678;
  options.firmware = 0x0207;
  std::vector<uint8_t> image = Image50D(options);
  EXPECT_FALSE(HeaderIsBlank(image.data()));
  EXPECT_EQ(HeaderSerial(image.data()), 12345678);
  EXPECT_EQ(HeaderFirmware(image.data()), 0x0207u);
  EXPECT_TRUE(CalDataExists50D(image.data()));
  EXPECT_TRUE(CoreBandBiasExists50D(image.data()));

  options.blankHeader = true;
  options.calibrated = false;
  options.withCoreBandBias = false;
  image = Image50D(options);
  EXPECT_TRUE(HeaderIsBlank(image.data()));
  EXPECT_FALSE(CalDataExists50D(image.data()));
  EXPECT_FALSE(CoreBandBiasExists50D(image.data()));
}

TEST(CalImage, TemperatureTuningWordFollowsTheOffsetsAroundTheTemperature) {
  sim::wz::CalImageOptions options;
  options.tuningWords = {39000, 40100};  // the newest slot is the base word
  options.temperatureTuningOffsets[0] = 10;
  options.temperatureTuningOffsets[1] = 20;
  options.temperatureTuningOffsets[3] = -7;
  const std::vector<uint8_t> image = Image50D(options);
  Corrections50C corrections(3, 0);
  ASSERT_TRUE(corrections.Initialize(image.data(), image.size()));
  EXPECT_EQ(corrections.GetWZ50DBaseTuningValue(), 40100);

  Settings50C settings;
  SweepInfo sweep;
  corrections.Configure(10.0, settings, sweep);  // halfway between 5 and 15 degrees
  // The offsets 10 and 20 weigh one half each, which gives 15.
  EXPECT_EQ(corrections.GetWZ50DTempTuningValue(), 40100 + 15);
  corrections.Configure(35.0, settings, sweep);  // at the fourth temperature
  EXPECT_EQ(corrections.GetWZ50DTempTuningValue(), 40100 - 7);
}

}  // namespace
}  // namespace wz_test
