/*
 * Checks the calibration image as a byte layout and through the exported functions that read,
 * build, change and load it. Most tests start from a flat signed image, change a few fields
 * through the simulated unit's builder, and copy the bytes into the library's struct. The order of
 * changing and signing matters: a change made after signing tests the checksum, while signing
 * again lets a test reach the checks of the table values. The file tests write real files to a
 * temporary folder.
 */
#include "yq/core/calibration/yq70_cal_data.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "yq/core/calibration/corrections.h"
#include "yq/core/yq_api.h"
#include "yq/tests/calibration/test_images.h"

namespace yq_test {

// C linkage makes this name the function in the C source, although it is declared inside a
// namespace.
extern "C" int YqCalExportsFromC(void);

namespace {

TEST(YQ70CalExports, CallableFromC) { EXPECT_EQ(YqCalExportsFromC(), 0); }

// The builder counts frequency steps from 1, so its step 490 is index 489 here, while slots,
// attenuators, IF points and channels count from 0. Most fields are set at the last element of
// their table, where a wrong dimension or a shifted table shows up.
TEST(YQ70CalImage, FieldsSitWhereTheBuilderWritesThem) {
  sim::yq::CalImageBuilder b;
  b.Flat()
      .Version(3)
      .Date(0x0123456789ABCDEFull)
      .TempRangeCode(2)
      .TuningValue(63, 0xA123, 1234567)
      .FreqTuneOffset(6, -7)
      .SlotTemperature(6, 61.5f)
      .RoughGain(490, 99)
      .RFCorrection(6, 6, 490, 1.25f)
      .RFCorrection(0, 1, 1, -2.5f)
      .IFPoint(6, 490, 12, 1.5f, 0.25f, -3.0f)
      .Channel(6, 3999, 0.75f, -0.125f);
  const auto image = ToImage(b);
  EXPECT_EQ(image->magic, 0xF0000000u);
  EXPECT_EQ(image->version, 3u);
  EXPECT_EQ(image->calDate, 0x0123456789ABCDEFull);
  EXPECT_EQ(image->tempRangeCode, 2);
  EXPECT_EQ(image->tuningValues[63], 0xA123);
  EXPECT_EQ(image->tuningDates[63], 1234567u);
  EXPECT_EQ(image->freqTuneOffset[6], -7);
  // Only slot 6 was set by hand; slot 0 still has the value from Flat().
  EXPECT_EQ(image->slotTemperatures[0], -30.0f);
  EXPECT_EQ(image->slotTemperatures[6], 61.5f);
  EXPECT_EQ(image->roughGain[489], 99);
  EXPECT_EQ(image->rfCorrection[6][6][489], 1.25f);
  EXPECT_EQ(image->rfCorrection[0][1][0], -2.5f);
  EXPECT_EQ(image->ifPowerRatio[6][489][12], 1.5f);
  EXPECT_EQ(image->ifPhase[6][489][12], 0.25f);
  EXPECT_EQ(image->ifAmplitude[6][489][12], -3.0f);
  EXPECT_EQ(image->channelPowerRatio[6][3999], 0.75f);
  EXPECT_EQ(image->channelPhase[6][3999], -0.125f);
  EXPECT_EQ(image->reserved3[0], 0xFF);  // not interpreted, stays erased
}

// The image is signed before each change, so the stored checksum is that of the unchanged image.
// Header fields and tuning values may change without breaking it, but a table entry or the last
// byte of the image may not.
TEST(YQ70CalImage, IntegrityCheck) {
  struct Case {
    const char* name;
    void (*change)(sim::yq::CalImageBuilder&);
    bool valid;
  };
  // For version 2 a checksum of 0 is accepted even with a changed byte, and any other stored
  // checksum is refused.
  const Case cases[] = {
      {"signed", [](sim::yq::CalImageBuilder&) {}, true},
      {"header changed after signing", [](sim::yq::CalImageBuilder& b) { b.Date(1800000000).TempRangeCode(1); }, true},
      {"tuning value added after signing", [](sim::yq::CalImageBuilder& b) { b.TuningValue(0, 0x8000, 5); }, true},
      {"table changed after signing", [](sim::yq::CalImageBuilder& b) { b.RFCorrection(3, 2, 100, 0.5f); }, false},
      {"uninterpreted tail changed", [](sim::yq::CalImageBuilder& b) { b.Byte(2097151, 0x00); }, false},
      {"wrong magic", [](sim::yq::CalImageBuilder& b) { b.Magic(0xF0000001); }, false},
      {"version 2, checksum 0", [](sim::yq::CalImageBuilder& b) { b.Version(2).Checksum(0).Byte(5000, 1); }, true},
      {"version 2, checksum set", [](sim::yq::CalImageBuilder& b) { b.Version(2); }, false},
      {"version 0, checksum 0", [](sim::yq::CalImageBuilder& b) { b.Version(0).Checksum(0); }, true},
  };
  for (const Case& c : cases) {
    sim::yq::CalImageBuilder b = FlatImage();
    c.change(b);
    EXPECT_EQ(yq::cal::IsValidImage(*ToImage(b)), c.valid) << c.name;
  }
  const sim::yq::CalImageBuilder b = FlatImage();
  // The library and the simulated unit each have their own checksum routine. Both must agree, or
  // images signed by the builder would fail the library's check.
  EXPECT_EQ(yq::cal::ComputeChecksum(*ToImage(b)), sim::yq::CalImageBuilder::ComputeChecksum(b.Bytes().data()));
}

// A slot temperature with all bits set is a NaN and still passes, but 1e9 does not. RF corrections
// must be finite and of a sensible size, as the lookups mix them directly. Bad IF points pass,
// because the filter design replaces them with pass-through taps.
TEST(YQ70CalImage, PlausibleTables) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    void (*change)(sim::yq::CalImageBuilder&);
    bool plausible;
  };
  const Case cases[] = {
      {"flat", [](sim::yq::CalImageBuilder&) {}, true},
      {"real corrections", [](sim::yq::CalImageBuilder& b) { b.RFCorrection(6, 6, 490, -35.0f).RFCorrection(0, 0, 1, 42.0f); }, true},
      {"slot temperature erased", [](sim::yq::CalImageBuilder& b) { b.SlotTemperature(6, std::bit_cast<float>(0xFFFFFFFFu)); }, true},
      {"RF correction NaN", [](sim::yq::CalImageBuilder& b) { b.RFCorrection(6, 6, 490, kNaN); }, false},
      {"RF correction infinite", [](sim::yq::CalImageBuilder& b) { b.RFCorrection(0, 0, 1, -kInf); }, false},
      {"RF correction 1e38", [](sim::yq::CalImageBuilder& b) { b.RFCorrection(3, 2, 100, 1e38f); }, false},
      {"IF point unusable: the filter design falls back", [](sim::yq::CalImageBuilder& b) { b.IFPoint(2, 50, 4, 0.0f, kNaN, kInf); }, true},
      {"slot temperature 1e9", [](sim::yq::CalImageBuilder& b) { b.SlotTemperature(1, 1e9f); }, false},
  };
  for (const Case& c : cases) {
    sim::yq::CalImageBuilder b = FlatImage();
    c.change(b);
    // Signing again after the change gives the image a matching checksum, so the result depends on
    // the table values alone.
    EXPECT_EQ(yq::cal::HasPlausibleTables(*ToImage(b.Sign())), c.plausible) << c.name;
  }
  // What the lookups read once the date is gone is the neutral image.
  auto image = ToImage(FlatImage());
  yq::cal::DropCorrections(*image);
  EXPECT_FALSE(yq::cal::HasCorrections(*image));
}

// The checksum is correct here, so the load is refused for its values. A refused load must not
// leave a mix of tables: the rough gain of 7 is valid in itself, yet the lookup still returns the
// neutral 4.
TEST(Corrections, DamagedImageLoadsAsNeutral) {
  sim::yq::CalImageBuilder b = FlatImage();
  b.RoughGain(100, 7);
  // Every slot gets the infinite value, so the lookup would meet it whichever two slots it mixed.
  for (int slot = 0; slot < 7; ++slot) b.RFCorrection(slot, 0, 100, std::numeric_limits<float>::infinity());
  yq::Corrections corrections;
  EXPECT_EQ(corrections.LoadCorrections(ToImage(b.Sign()).get()), yqInvalidCalData);
  corrections.SetCurrentTemp(25.0f);
  EXPECT_EQ(corrections.GetRFCorrection(0, 100), 0.0f);
  EXPECT_EQ(corrections.GetRoughGain(100), 4) << "the neutral image, not a part of the damaged one";
}

// Code -1 is what erased bytes, all 0xFF, read as in a signed 32-bit field, hence "not set". Any
// other code outside 0..2 is unknown.
TEST(YQ70CalImage, TemperatureRangeCodes) {
  const std::pair<int32_t, YqTempRange> cases[] = {{-1, yqTempRangeNotSet}, {0, yqTempRange0}, {1, yqTempRange1},
                                                   {2, yqTempRange2},       {3, yqTempRangeUnknown},
                                                   {-2, yqTempRangeUnknown}};
  for (const auto& [code, range] : cases) {
    sim::yq::CalImageBuilder b = FlatImage();
    b.TempRangeCode(code);
    EXPECT_EQ(yq::cal::TempRange(*ToImage(b)), range) << code;
  }
}

// The nominal temperature is -30 + 15 x index, so index 3 gives 15. Indices outside 0..6 take the
// nearest end.
TEST(YQ70CalExports, TempFromIndexClamps) {
  const std::pair<int, double> cases[] = {{-3, -30.0}, {0, -30.0}, {3, 15.0}, {6, 60.0}, {9, 60.0}};
  for (const auto& [index, celsius] : cases) EXPECT_EQ(yqCalGetTempFromIndex(index), celsius) << index;
}

// The function is given a complete calibration, so a field it failed to reset would keep its old
// value. Tables that the lookups use become neutral numbers, while the magic, date, slot
// temperatures and tuning values read as erased.
TEST(YQ70CalExports, NeutralImage) {
  sim::yq::CalImageBuilder b = FlatImage();
  auto image = ToImage(b);
  yqCalBuildDummyCorrections(image.get());
  EXPECT_FALSE(zrCalDoesCorrectionsExist(image.get()));
  EXPECT_EQ(yqCalGetCorrectionCalDate(image.get()), 0xFFFFFFFFFFFFFFFFull);
  EXPECT_EQ(yq::cal::TempRange(*image), yqTempRangeNotSet);
  // The erased magic makes the neutral image fail the integrity check, so it cannot pass for a
  // stored calibration.
  EXPECT_FALSE(yq::cal::IsValidImage(*image));
  EXPECT_EQ(image->magic, 0xFFFFFFFFu);
  EXPECT_TRUE(std::isnan(image->slotTemperatures[3]));
  for (int s = 0; s < 7; ++s) EXPECT_EQ(image->freqTuneOffset[s], 0);
  EXPECT_EQ(image->roughGain[0], 4);
  EXPECT_EQ(image->roughGain[489], 4);
  EXPECT_EQ(image->rfCorrection[6][6][489], 0.0f);
  EXPECT_EQ(image->ifPowerRatio[3][200][12], 1.0f);
  EXPECT_EQ(image->ifPhase[0][0][0], 0.0f);
  EXPECT_EQ(image->ifAmplitude[6][489][12], 0.0f);
  EXPECT_EQ(image->channelPowerRatio[6][3999], 1.0f);
  EXPECT_EQ(image->channelPhase[0][0], 0.0f);
  EXPECT_EQ(image->reserved3[100], 0xFF);
  EXPECT_EQ(image->tuningValues[0], 0xFFFF);
}

// The result is the newest of the image's own date and the dates of the tuning values before the
// end mark 0xFFFF. Here that is the maximum of 1000, 900 and 1500; the 9000 and 9500 behind the
// mark are ignored.
TEST(YQ70CalExports, CorrectionDateLooksOnlyAtTuningValuesInUse) {
  sim::yq::CalImageBuilder b = FlatImage();
  b.Date(1000).TuningValue(0, 0x8000, 900).TuningValue(1, 0x8001, 1500);
  b.TuningValue(2, 0xFFFF, 9000);  // the end mark: its date and those behind it do not count
  b.TuningValue(3, 0x8002, 9500);
  EXPECT_EQ(yqCalGetCorrectionCalDate(ToImage(b).get()), 1500u);
  EXPECT_TRUE(zrCalDoesCorrectionsExist(ToImage(b).get()));

  sim::yq::CalImageBuilder full = FlatImage();
  full.Date(1000);
  // With all 64 entries in use there is no end mark, so the search has to stop at the end of the
  // array and still count entry 63.
  for (int k = 0; k < 64; ++k) full.TuningValue(k, 0x8000, k == 63 ? 7000u : 100u + k);
  EXPECT_EQ(yqCalGetCorrectionCalDate(ToImage(full).get()), 7000u);

  // Null gives 0, unlike the neutral image, whose erased date reads as all ones.
  EXPECT_EQ(yqCalGetCorrectionCalDate(nullptr), 0u);
  EXPECT_FALSE(zrCalDoesCorrectionsExist(static_cast<const YQ70CalData*>(nullptr)));
  // Nothing is checked afterwards: the test passes if the call returns.
  yqCalBuildDummyCorrections(nullptr);
}

TEST(YQ70CalExports, PropagateOneSlot) {
  sim::yq::CalImageBuilder b = FlatImage();
  b.SlotTemperature(3, 16.0f)
      .RFCorrection(3, 4, 77, 2.5f)
      .IFPoint(3, 490, 12, 1.1f, 0.2f, -0.3f)
      .Channel(3, 3999, 0.9f, 0.05f)
      .FreqTuneOffset(5, 11)
      .RoughGain(77, 31);
  auto image = ToImage(b);
  // C++ callers can pass the image by reference; the pointer form used by C clients is tested
  // further down.
  YQ70CalData& result = yqCalPropagateSingleTempCal(*image, 3, 5);
  EXPECT_EQ(&result, image.get());
  // The copied temperature moves by the nominal distance between the slots: 16 + (5 - 3) x 15 =
  // 46. The source's 1 degree deviation from its nominal 15 is thus kept.
  EXPECT_EQ(image->slotTemperatures[5], 46.0f);
  EXPECT_EQ(image->rfCorrection[5][4][76], 2.5f);
  EXPECT_EQ(image->ifPowerRatio[5][489][12], 1.1f);
  EXPECT_EQ(image->ifPhase[5][489][12], 0.2f);
  EXPECT_EQ(image->ifAmplitude[5][489][12], -0.3f);
  EXPECT_EQ(image->channelPowerRatio[5][3999], 0.9f);
  EXPECT_EQ(image->channelPhase[5][3999], 0.05f);
  EXPECT_EQ(image->freqTuneOffset[5], 11);  // per-slot offsets stay
  // Slot 4 lies between source and target but must keep its own values.
  EXPECT_EQ(image->slotTemperatures[4], 30.0f);
  EXPECT_EQ(image->rfCorrection[4][4][76], 0.0f);

  // Slots outside 0..6 leave every byte as it was.
  const auto before = ToImage(b);
  // The pairs put the source and the target in turn below and above the valid range; either one
  // alone is enough to refuse the copy.
  for (const auto& [src, dst] : {std::pair{3, 7}, std::pair{-1, 2}, std::pair{7, 0}, std::pair{2, -4}}) {
    auto untouched = ToImage(b);
    EXPECT_EQ(yqCalPropagateSingleTempCal(untouched.get(), src, dst), untouched.get());
    EXPECT_EQ(std::memcmp(untouched.get(), before.get(), sizeof(YQ70CalData)), 0) << src << " -> " << dst;
  }
  EXPECT_EQ(yqCalPropagateSingleTempCal(nullptr, 3, 5), nullptr);
}

class YQ70CalFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    folder_ = std::filesystem::temp_directory_path() / ("yq_cal_file_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  // GoogleTest calls this after a failed assertion too, so the images do not pile up in the
  // temporary folder.
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = (folder_ / name).string();
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before a test loads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  std::filesystem::path folder_;
};

// A file may be longer than the image, and its extra bytes are ignored; one byte too few makes the
// load fail. The cache file is stricter and refuses both.
TEST_F(YQ70CalFile, LoadsTheFirstImageSizeBytes) {
  const sim::yq::CalImageBuilder b = FlatImage();
  std::vector<uint8_t> longer = b.Bytes();
  longer.push_back(0x42);
  struct Case {
    std::string path;
    bool loaded;
  };
  const Case cases[] = {
      {Write("exact.bin", b.Bytes()), true},
      {Write("longer.bin", longer), true},
      {Write("short.bin", std::vector<uint8_t>(b.Bytes().begin(), b.Bytes().end() - 1)), false},
      {(folder_ / "missing.bin").string(), false},
  };
  for (const Case& c : cases) {
    auto image = std::make_unique<YQ70CalData>();
    std::memset(image.get(), 0, sizeof(YQ70CalData));
    EXPECT_EQ(yqCalCorrectionLoadFromFile(c.path.c_str(), image.get()), c.loaded) << c.path;
    if (c.loaded) {
      EXPECT_EQ(std::memcmp(image.get(), b.Bytes().data(), sizeof(YQ70CalData)), 0) << c.path;
    }
  }
  auto image = std::make_unique<YQ70CalData>();
  EXPECT_FALSE(yqCalCorrectionLoadFromFile(nullptr, image.get()));
  // The path is that of a good file, so only the null image can cause the failure.
  EXPECT_FALSE(yqCalCorrectionLoadFromFile(cases[0].path.c_str(), nullptr));
}

}  // namespace

}  // namespace yq_test
