/*
 * Checks the calibration image structs and the zrCal functions that read them. Nearly every test
 * writes known values with CalImageBuilder, then either hands its raw bytes to the function or
 * turns them into a ZR80CalData or ZR90CalData with ToImage; the neutral images come from
 * zrCalBuildDummyCorrections instead. The two families differ in table sizes, so calls that take
 * raw bytes and depend on the layout also take a zr90 flag. Each test builds its own images and
 * shares nothing with the others; the file test alone touches the disk, through a temporary file
 * it removes.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "zr/core/calibration/cal_data.h"
#include "zr/core/zr_api.h"
#include "zr/tests/calibration/test_images.h"

namespace zr_test {

using namespace zr;

namespace {

const uint8_t* Bytes(const void* image) { return static_cast<const uint8_t*>(image); }

// The library's structs read what the builder wrote at the Part's offsets.
TEST(CalImageLayout, StructFieldsMatchByteOffsets) {
  // Most values go to the last index of their table, such as rfCorrection[10][6][524], so a wrong
  // array dimension in the struct would move the element away from the bytes written. The floats
  // are exact in binary, which lets plain EXPECT_EQ compare them.
  sim::zr::CalImageBuilder b80(sim::zr::CalFamily::ZR80);
  b80.Date(11).Version(3).Temperature(10, 70.5f).TimebaseEntry(63, 7, 99).FreqTuneOffset(10, -5)
      .RoughGain(524, 200).RFCorrection(10, 6, 524, 1.5f).IFPoint(10, 524, 27, 2.0f, 0.5f, 3.0f)
      .ChargePump(10, 2624, 9).Preselector(10, 10, 31, -4.0f).Flatness(39, 0.25f);
  const auto zr80 = ToImage<ZR80CalData>(b80);
  EXPECT_EQ(zr80->calDate, 11u);
  EXPECT_EQ(zr80->calVersion, 3u);
  EXPECT_EQ(zr80->calTemperatures[10], 70.5f);
  EXPECT_EQ(zr80->timebaseDac[63], 7);
  EXPECT_EQ(zr80->timebaseTime[63], 99u);
  EXPECT_EQ(zr80->freqTuneOffset[10], -5);
  EXPECT_EQ(zr80->roughGain[524], 200);
  EXPECT_EQ(zr80->rfCorrection[10][6][524], 1.5f);
  EXPECT_EQ(zr80->ifMagnitude[10][524][27], 2.0f);
  EXPECT_EQ(zr80->ifPhase[10][524][27], 0.5f);
  EXPECT_EQ(zr80->ifGain[10][524][27], 3.0f);
  EXPECT_EQ(zr80->chargePump[10][2624], 9);
  EXPECT_EQ(zr80->preselCorrection[10][10][31], -4.0f);
  EXPECT_EQ(zr80->lowFreqFlatness[39], 0.25f);

  // The ZR90 tables run to step 1129 where the ZR80 ones end at 524, so the layout needs its own
  // set of last indices.
  sim::zr::CalImageBuilder b90(sim::zr::CalFamily::ZR90);
  b90.Temperature(0, -40.0f).TimebaseEntry(0, 5, 6).FreqTuneOffset(0, 3).GateBias(10, -1.25f)
      .RoughGain(1129, 17).RFCorrection(10, 6, 1129, 2.5f).IFPoint(10, 1129, 27, 1.5f, -0.5f, 2.0f)
      .Band5Imbalance(434, 41).Band6Imbalance(10, 80, 42, 43).Preselector(10, 10, 31, 1.0f)
      .GateBiasFallback(-1.75f).LOFT(454, -2, 3).IFOutput(39, 44, 45).Sign();
  const auto zr90 = ToImage<ZR90CalData>(b90);
  EXPECT_EQ(zr90->calTemperatures[0], -40.0f);
  EXPECT_EQ(zr90->timebaseDac[0], 5);
  EXPECT_EQ(zr90->timebaseTime[0], 6u);
  EXPECT_EQ(zr90->freqTuneOffset[0], 3);
  EXPECT_EQ(zr90->ampGateBias[10], -1.25f);
  EXPECT_EQ(zr90->roughGain[1129], 17);
  EXPECT_EQ(zr90->rfCorrection[10][6][1129], 2.5f);
  EXPECT_EQ(zr90->ifMagnitude[10][1129][27], 1.5f);
  EXPECT_EQ(zr90->ifPhase[10][1129][27], -0.5f);
  EXPECT_EQ(zr90->ifGain[10][1129][27], 2.0f);
  EXPECT_EQ(zr90->band5Imbalance[434], 41);
  EXPECT_EQ(zr90->band6ImbalanceA[10][80], 42);
  EXPECT_EQ(zr90->band6ImbalanceB[10][80], 43);
  EXPECT_EQ(zr90->preselCorrection[10][10][31], 1.0f);
  EXPECT_EQ(zr90->pretest.gateBiasFallback, -1.75f);
  EXPECT_EQ(zr90->pretest.loftA[454], -2);
  EXPECT_EQ(zr90->pretest.loftB[454], 3);
  EXPECT_EQ(zr90->pretest.ifOutputA[39], 44);
  EXPECT_EQ(zr90->pretest.ifOutputB[39], 45);
  // Sign() has to end the builder chain: the checksum covers tables such as rfCorrection, and
  // changing one of those after signing makes this check fail.
  EXPECT_TRUE(zrCalIsValidChecksum(zr90.get()));
}

TEST(CalImageDate, NewestOfCalibrationAndTimebaseUpToFirstEmptyEntry) {
  struct Case {
    const char* name;
    uint32_t date;
    std::vector<std::pair<uint16_t, uint64_t>> entries;  // in table order
    uint32_t expected;
  };
  // The result is the largest of the image date and the entry times, wherever it stands in the
  // table: 1000 with 1500, 3000 and 2000 gives 3000. 0xFFFFFFFF is the largest 32-bit date, so it
  // stays the result against an entry time of 5.
  const Case cases[] = {
      {"empty table", 1000, {}, 1000},
      {"older entry", 1000, {{1, 500}}, 1000},
      {"newer entries", 1000, {{1, 1500}, {2, 3000}, {3, 2000}}, 3000},
      {"no corrections still dated by table", 0xFFFFFFFF, {{1, 5}}, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    for (auto family : {sim::zr::CalFamily::ZR80, sim::zr::CalFamily::ZR90}) {
      sim::zr::CalImageBuilder b(family);
      b.Date(c.date);
      for (size_t k = 0; k < c.entries.size(); ++k) b.TimebaseEntry(static_cast<int>(k), c.entries[k].first, c.entries[k].second);
      const bool zr90 = family == sim::zr::CalFamily::ZR90;
      EXPECT_EQ(zrCalGetCorrectionCalDate(b.Bytes().data(), zr90), c.expected) << c.name;
    }
  }
  // Entries after the first empty DAC value do not count, even with times.
  sim::zr::CalImageBuilder gap(sim::zr::CalFamily::ZR80);
  // The DAC value 0xFFFF marks entry 1 as empty and ends the scan. Only entry 0 counts, so the
  // result is the larger of 1000 and 1200, and neither 9000 is seen.
  gap.Date(1000).TimebaseEntry(0, 1, 1200).TimebaseEntry(1, 0xFFFF, 9000).TimebaseEntry(2, 3, 9000);
  EXPECT_EQ(zrCalGetCorrectionCalDate(ToImage<ZR80CalData>(gap).get()), 1200u);
}

TEST(CalImageChecksum, TimebaseEditsKeepItValidOtherEditsBreakIt) {
  auto b = FlatZR90();
  b.Sign();
  auto image = ToImage<ZR90CalData>(b);
  EXPECT_TRUE(zrCalIsValidChecksum(image.get()));
  // The timebase table lies outside the checksum, so a new tuning value can be stored without
  // signing the image again.
  image->timebaseDac[0] = 0x1234;
  image->timebaseTime[0] = 1700000000;
  EXPECT_TRUE(zrCalIsValidChecksum(image.get()));
  image->rfCorrection[3][2][100] = 0.5f;
  EXPECT_FALSE(zrCalIsValidChecksum(image.get()));
  EXPECT_FALSE(zrCalIsValidChecksum(nullptr));
}

TEST(CalImagePresence, ErasedNeutralAndProgrammedImages) {
  // A builder image with nothing written stands for erased flash, and all the presence checks must
  // report false on it.
  auto erased = ToImage<ZR90CalData>(sim::zr::CalImageBuilder(sim::zr::CalFamily::ZR90));
  EXPECT_FALSE(zrCalDoesFlashHeaderExist(erased.get()));
  EXPECT_FALSE(zrCalDoesPretestDataExist(Bytes(erased.get())));
  EXPECT_FALSE(zrCalDoesCorrectionsExist(erased.get()));
  EXPECT_FALSE(zrCalDoesCBBDataExist(erased.get()));
  EXPECT_FALSE(zrCalDoesLOFTDataExist(erased.get()));
  EXPECT_FALSE(zrCalDoesOptIFDataExist(erased.get()));

  // Pretest presence looks at bytes 1024..2047 only.
  sim::zr::CalImageBuilder late(sim::zr::CalFamily::ZR80);
  // Byte 2048 is the first one past the pretest range, so writing it must not count as pretest
  // data.
  late.Byte(2048, 0);
  EXPECT_FALSE(zrCalDoesPretestDataExist(late.Bytes().data()));
  // Byte 2047 is the last one inside the range and 1023 lies just before it, so the pretest result
  // below rests on 2047 alone.
  late.Byte(2047, 0).Byte(1023, 0);
  EXPECT_TRUE(zrCalDoesPretestDataExist(late.Bytes().data()));
  EXPECT_TRUE(zrCalDoesFlashHeaderExist(ToImage<ZR80CalData>(late).get()));

  // A neutral image holds no corrections but a gate-bias fallback, so its
  // LOFT data count as present while the tables themselves read -1.
  auto neutral = std::make_unique<ZR90CalData>();
  zrCalBuildDummyCorrections(*neutral);
  EXPECT_FALSE(zrCalDoesCorrectionsExist(neutral.get()));
  EXPECT_TRUE(zrCalDoesLOFTDataExist(neutral.get()));
  EXPECT_EQ(neutral->pretest.loftA[0], -1);
  EXPECT_EQ(neutral->pretest.loftB[454], -1);
  EXPECT_FALSE(zrCalDoesCBBDataExist(neutral.get()));
  EXPECT_EQ(neutral->pretest.vva[460], 25.0f);

  auto ifOut = sim::zr::CalImageBuilder(sim::zr::CalFamily::ZR90);
  ifOut.IFOutput(0, 1, -1);  // table B entry 0 is 0xFFFFFFFF
  EXPECT_FALSE(zrCalDoesOptIFDataExist(ToImage<ZR90CalData>(ifOut).get()));
  // Table A's entry 0 is 1 in both calls, so the change from absent to present comes from table
  // B's entry alone.
  ifOut.IFOutput(0, 1, 2);
  EXPECT_TRUE(zrCalDoesOptIFDataExist(ToImage<ZR90CalData>(ifOut).get()));
}

// Corrections no unit can have make the whole image implausible; erased
// points, points the IF filter never reads and an image without corrections
// pass.
TEST(CalImagePlausibility, CorrectionsBeyondAnyUnitAreCaught) {
  using Builder = sim::zr::CalImageBuilder;
  // All-ones bits read as a float are a NaN, and a NaN compares unequal even to itself. Erased
  // points must therefore be told from damaged ones by their bit pattern, which is why the cases
  // use two different NaNs.
  const float erased = std::bit_cast<float>(0xFFFFFFFFu);
  const float otherNaN = std::bit_cast<float>(0x7FC00000u);
  // The RF cases stand on both sides of a limit: -100 dB passes and 100.5 dB fails. A zero IF
  // ratio fails at point 24 of step 10 but passes at point 9 of step 4, since low steps use fewer
  // points. Indices stay within the smaller ZR80 tables so that each case serves both families.
  const struct {
    const char* what;
    // A plain function pointer takes only lambdas without captures, so the two NaN values are
    // passed as arguments.
    void (*apply)(Builder&, float erased, float otherNaN);
    bool plausible;
  } cases[] = {
      {"flat", [](Builder&, float, float) {}, true},
      {"RF 100 dB", [](Builder& b, float, float) { b.RFCorrection(0, 0, 0, -100.0f); }, true},
      {"RF 100.5 dB", [](Builder& b, float, float) { b.RFCorrection(10, 6, 524, 100.5f); }, false},
      {"RF 3e38 dB", [](Builder& b, float, float) { b.RFCorrection(3, 4, 25, 3e38f); }, false},
      {"RF erased", [](Builder& b, float e, float) { b.RFCorrection(3, 4, 25, e); }, true},
      {"RF NaN", [](Builder& b, float, float n) { b.RFCorrection(3, 4, 25, n); }, false},
      {"IF ratio 0", [](Builder& b, float, float) { b.IFPoint(0, 10, 24, 0.0f, 0.0f, 1.0f); }, false},
      {"IF ratio below 0", [](Builder& b, float, float) { b.IFPoint(0, 3, 0, -1.0f, 0.0f, 1.0f); }, false},
      {"IF ratio 0 past the points read", [](Builder& b, float, float) { b.IFPoint(0, 4, 9, 0.0f, 0.0f, 1.0f); },
       true},
      {"IF phase infinite", [](Builder& b, float, float) { b.IFPoint(5, 100, 1, 1.0f, INFINITY, 1.0f); }, false},
      {"IF gain 150 dB", [](Builder& b, float, float) { b.IFPoint(5, 100, 1, 1.0f, 0.0f, 150.0f); }, false},
      {"temperature infinite", [](Builder& b, float, float) { b.Temperature(7, INFINITY); }, false},
      {"flatness -200 dB", [](Builder& b, float, float) { b.Flatness(39, -200.0f); }, false},
      {"preselector 1e6 dB", [](Builder& b, float, float) { b.Preselector(10, 10, 31, 1e6f); }, false},
  };
  for (const auto family : {sim::zr::CalFamily::ZR80, sim::zr::CalFamily::ZR90}) {
    const bool zr90 = family == sim::zr::CalFamily::ZR90;
    for (const auto& c : cases) {
      Builder image(family);
      // Starting from a flat, dated image leaves the case's own edit as the one possible reason
      // for a refusal.
      image.Flat().Date(1600000000).Version(2);
      c.apply(image, erased, otherNaN);
      EXPECT_EQ(zr::HasPlausibleCorrections(image.Bytes().data(), zr90), c.plausible) << c.what << zr90;
      // With the date set to kNoDate the image counts as having no corrections, so the same bad
      // value must now pass.
      image.Date(zr::kNoDate);
      EXPECT_TRUE(zr::HasPlausibleCorrections(image.Bytes().data(), zr90)) << "no corrections: " << c.what;
    }
  }
}

TEST(CalImageNeutral, ZR80TablesAreFlat) {
  auto image = std::make_unique<ZR80CalData>();
  zrCalBuildDummyCorrections(*image);
  EXPECT_FALSE(zrCalDoesCorrectionsExist(image.get()));
  EXPECT_EQ(image->calTemperatures[0], -44.0f);
  // Rows are 11 degrees apart: -44 + 10 x 11 = 66.
  EXPECT_EQ(image->calTemperatures[10], 66.0f);
  EXPECT_EQ(image->timebaseDac[0], 0xFFFF);
  EXPECT_EQ(image->ifMagnitude[5][300][10], 1.0f);
  EXPECT_EQ(image->ifGain[5][300][10], 1.0f);
  EXPECT_EQ(image->ifPhase[5][300][10], 0.0f);
  EXPECT_EQ(image->chargePump[10][2624], 3);
  EXPECT_EQ(image->lowFreqFlatness[0], 0.40f);
  EXPECT_EQ(image->lowFreqFlatness[13], 0.02f);
  // Point 14 stands for 240 kHz (100 kHz plus 14 x 10 kHz); the neutral flatness has reached zero
  // there.
  EXPECT_EQ(image->lowFreqFlatness[14], 0.0f);
}

TEST(CalImagePropagate, CopiesOneTemperatureAndRefusesBadIndices) {
  auto b = FlatZR80();
  b.RFCorrection(2, 1, 10, 4.0f).IFPoint(2, 10, 3, 1.5f, 0.25f, 2.0f).ChargePump(2, 50, 7).Temperature(2, -20.0f);
  auto image = ToImage<ZR80CalData>(b);
  zrCalPropagateSingleTempCal(*image, 2, 5);
  EXPECT_EQ(image->calTemperatures[5], 13.0f);  // -20 + 11 x 3
  EXPECT_EQ(image->rfCorrection[5][1][10], 4.0f);
  EXPECT_EQ(image->ifMagnitude[5][10][3], 1.5f);
  EXPECT_EQ(image->chargePump[5][50], 7);
  // A fresh copy from the same builder keeps the values from before any propagation, as the call
  // changes the image in place.
  const auto before = ToImage<ZR80CalData>(b);
  // Rows run from 0 to 10, so target 11 and source -1 are both out of range. Row 3 must still hold
  // its built temperature after the refused calls.
  zrCalPropagateSingleTempCal(*image, 2, 11);
  zrCalPropagateSingleTempCal(*image, -1, 3);
  EXPECT_EQ(image->calTemperatures[3], before->calTemperatures[3]);
}

TEST(CalImageHelpers, TemperaturesSizesAndFilterEdges) {
  // Indices outside 0..10 are clamped: -3 reads as row 0 and 25 as row 10, while row 4 is -44 + 4
  // x 11 = 0.
  EXPECT_EQ(zrCalGetTempFromIndex(-3), -44.0);
  EXPECT_EQ(zrCalGetTempFromIndex(4), 0.0);
  EXPECT_EQ(zrCalGetTempFromIndex(25), 66.0);
  EXPECT_EQ(zrCalGetCalSizeUsed(false), 2410016);
  // The ZR90 size is about twice the ZR80 one because its RF and IF tables hold 1130 steps instead
  // of 525.
  EXPECT_EQ(zrCalGetCalSizeUsed(true), 4813082);
  double low = 0, high = 0, width = 0;
  zrCalGetPreselectFilterInfo(10, low, high, width);
  EXPECT_EQ(low, 401e6);
  EXPECT_EQ(high, 644.4e6);
  // A filter has 32 correction points, 0 to 31, so its span is divided into 31 intervals; here
  // 243.4 MHz / 31 is about 7.85 MHz.
  EXPECT_DOUBLE_EQ(width, (644.4e6 - 401e6) / 31);
  zrCalGetPreselectFilterInfo(11, low, high, width);  // unknown filter: outputs untouched
  EXPECT_EQ(low, 401e6);
}

TEST(CalImageFile, ShortFileLoadsNothingUsable) {
  // mkstemp replaces the X characters in place, so the path must be a writable array and not a
  // pointer to a literal.
  char path[] = "/tmp/zrcal_loadXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  auto b = FlatZR80();
  FILE* file = std::fopen(path, "wb");
  // One byte less than the full image is already too short for the load to succeed.
  std::fwrite(b.Bytes().data(), 1, b.Bytes().size() - 1, file);
  std::fclose(file);
  auto image = std::make_unique<ZR80CalData>();
  EXPECT_FALSE(zrCalCorrectionLoadFromFile(path, image.get()));
  file = std::fopen(path, "wb");
  std::fwrite(b.Bytes().data(), 1, b.Bytes().size(), file);
  std::fclose(file);
  // The same struct is loaded again, so the earlier failed load must not stop a complete file from
  // being accepted.
  EXPECT_TRUE(zrCalCorrectionLoadFromFile(path, image.get()));
  EXPECT_EQ(image->calDate, 1600000000u);
  EXPECT_FALSE(zrCalCorrectionLoadFromFile(nullptr, image.get()));
  std::remove(path);
}

}  // namespace

}  // namespace zr_test
