// The calibration store: where each image comes from for each state of the
// cache folder, the files it leaves behind, and what it refuses (cache files
// of the wrong size, images that did not arrive whole).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "kq/core/calibration/cache_file_names.h"
#include "kq/core/calibration/corrections.h"
#include "kq/core/support/cal_folder.h"
#include "kq/tests/calibration/cal_image_builder.h"
#include "kq/tests/calibration/scripted_link.h"
#include "instrument/tests/support/scoped_data_folder.h"

namespace kq_test {
namespace {

using namespace kq;

namespace fs = std::filesystem;

constexpr int kSerial = 123456;
constexpr size_t kQvxBytes = 3128;
constexpr size_t kKQ10BlockFile = 458624;
constexpr size_t kKQ30BlockFile = 571616;

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
}

std::vector<uint8_t> Head(const std::vector<uint8_t>& bytes, size_t n) {
  return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)};
}

class CalibrationStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setCalFilePath(folder_.Path().string());
    kq10Link_.eeprom = BuildKQ10Eeprom();
    kq10Link_.block = BuildKQ10Block();
    kq30Link_.eeprom = std::vector<uint8_t>(4096, 0x5A);
    kq30Link_.block = BuildKQ30Block();
  }
  void TearDown() override { setCalFilePath(""); }

  fs::path Qvx() const { return folder_.Path() / "00123456.qvx"; }
  fs::path Block() const { return folder_.Path() / "D00123456.bin"; }
  size_t FilesInFolder() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder_.Path()), {}));
  }
  ScriptedLink& LinkFor(int type) { return type <= 2 ? kq10Link_ : kq30Link_; }
  size_t BlockFileBytes(int type) const { return type <= 2 ? kKQ10BlockFile : kKQ30BlockFile; }

  instrument_test::ScopedDataFolder folder_;
  ScriptedLink kq10Link_;
  ScriptedLink kq30Link_;
  Corrections store_;
};

TEST(CacheFileNamesTest, EightDigitSerialInTheFolder) {
  const CacheFileNames names = MakeCacheFileNames("/tmp/cal", 123456);
  EXPECT_EQ(names.qvx, "/tmp/cal/00123456.qvx");
  EXPECT_EQ(names.block, "/tmp/cal/D00123456.bin");
}

TEST(CacheFileNamesTest, AFolderTooLongGivesNoNamesRatherThanCutOnes) {
  // "/D00000001.bin" is 14 characters: a 246-character folder makes a
  // 260-character name, the longest the fixed name buffers hold.
  const std::string fits(246, 'f');
  EXPECT_EQ(MakeCacheFileNames(fits, 1).block.size(), 260u);
  const CacheFileNames tooLong = MakeCacheFileNames(fits + "f", 1);
  EXPECT_TRUE(tooLong.qvx.empty());
  EXPECT_TRUE(tooLong.block.empty());
}

struct SourceCase {
  const char* what;
  int type;
  bool blockFile;
  bool qvxFile;
  bool calInFlash;
  kqStatus status;
  int eepromReads;
  int flashDumps;
  bool cached;  // both files hold the unit's images afterwards
};

constexpr SourceCase kSources[] = {
    {"both files: nothing read", 2, true, true, true, kqNoError, 0, 0, true},
    {"no qvx, flash: dump", 2, true, false, true, kqNoError, 0, 1, true},
    {"no qvx, no flash: EEPROM", 2, true, false, false, kqNoError, 1, 0, true},
    {"no block, flash: dump", 2, false, true, true, kqNoError, 0, 1, true},
    {"KQ30, empty folder, flash: dump", 4, false, false, true, kqNoError, 0, 1, true},
    {"KQ30 with both files", 3, true, true, false, kqNoError, 0, 0, true},
    {"type 1, qvx only", 1, false, true, false, kqNoError, 0, 0, true},
    {"type 1, empty folder: EEPROM", 1, false, false, false, kqNoError, 1, 0, true},
    {"type 2, qvx only, no flash: no block", 2, false, true, false, kqInvalidDeviceErr, 0, 0,
     false},
    {"type 3, empty folder: no block", 3, false, false, false, kqInvalidDeviceErr, 1, 0, false},
};

TEST_F(CalibrationStoreTest, ImagesComeFromTheCacheOrTheUnit) {
  for (const SourceCase& c : kSources) {
    SCOPED_TRACE(c.what);
    fs::remove(Qvx());
    fs::remove(Block());
    ScriptedLink& link = LinkFor(c.type);
    link.eepromReads = link.flashDumps = 0;
    const bool type1 = c.type == 1;
    // The files hold what the unit holds, except a type 1 block (all zeros).
    const std::vector<uint8_t> block =
        type1 ? std::vector<uint8_t>(kKQ10BlockFile, 0) : Head(link.block, BlockFileBytes(c.type));
    if (c.qvxFile) WriteFile(Qvx(), link.eeprom, kQvxBytes);
    if (c.blockFile) WriteFile(Block(), block, block.size());

    EXPECT_EQ(store_.Initialize({kSerial, c.calInFlash, c.type}, link), c.status);
    EXPECT_EQ(link.eepromReads, c.eepromReads);
    EXPECT_EQ(link.flashDumps, c.flashDumps);
    if (c.cached) {
      // A KQ30 unit has no EEPROM image to give: its qvx file holds zeros.
      const bool noImage = c.type >= 3 && !c.qvxFile;
      EXPECT_EQ(ReadFile(Qvx()),
                noImage ? std::vector<uint8_t>(kQvxBytes, 0) : Head(link.eeprom, kQvxBytes));
      EXPECT_EQ(ReadFile(Block()), block);
    } else {
      EXPECT_FALSE(fs::exists(Block()));
      EXPECT_EQ(fs::exists(Qvx()), c.qvxFile);
    }
    EXPECT_EQ(FilesInFolder(), (c.cached ? 2u : c.qvxFile ? 1u : 0u));  // no temporary left
  }
}

TEST_F(CalibrationStoreTest, TheCachedCalibrationIsTheOneUsed) {
  ASSERT_EQ(store_.Initialize({kSerial, true, 2}, kq10Link_), kqNoError);
  store_.Config(28, false);
  const double fromUnit = store_.GetCorrectionAt(10e6, 1, 0, 0, 0, -1);
  EXPECT_NEAR(fromUnit, 13.00875, 1e-9);  // as corrections10_test works it out

  ScriptedLink silent;  // a second open must not need the unit
  silent.failReads = true;
  Corrections reopened;
  ASSERT_EQ(reopened.Initialize({kSerial, true, 2}, silent), kqNoError);
  EXPECT_EQ(silent.UnitReads(), 0);
  reopened.Config(28, false);
  EXPECT_DOUBLE_EQ(reopened.GetCorrectionAt(10e6, 1, 0, 0, 0, -1), fromUnit);
  EXPECT_DOUBLE_EQ(reopened.NativeToActualFreq(1e9), 1e9 * (1 + 5e-6));
  EXPECT_DOUBLE_EQ(reopened.ActualToNativeFreq(reopened.NativeToActualFreq(1e9)), 1e9);
  EXPECT_EQ(reopened.GetBand(150e6), 1);
}

TEST_F(CalibrationStoreTest, ACacheFileOfTheWrongSizeIsNeverParsed) {
  // A qvx file cut short: the EEPROM image comes from the unit instead and
  // the file is rewritten whole.
  WriteFile(Qvx(), kq10Link_.eeprom, kQvxBytes - 100);
  WriteFile(Block(), kq10Link_.block, kKQ10BlockFile);
  ASSERT_EQ(store_.Initialize({kSerial, false, 2}, kq10Link_), kqNoError);
  EXPECT_EQ(kq10Link_.eepromReads, 1);
  EXPECT_EQ(fs::file_size(Qvx()), kQvxBytes);

  // A KQ30-sized block under a KQ10 unit's name, no flash to fall back on:
  // refused as missing, and left alone.
  WriteFile(Block(), kq30Link_.block, kKQ30BlockFile);
  EXPECT_EQ(store_.Initialize({kSerial, false, 2}, kq10Link_), kqInvalidDeviceErr);
  EXPECT_EQ(fs::file_size(Block()), kKQ30BlockFile);
}

TEST_F(CalibrationStoreTest, AnImageThatDidNotArriveWholeIsNeitherUsedNorCached) {
  struct Case {
    int type;
    bool calInFlash;
  };
  for (const Case c : {Case{2, true}, Case{1, false}, Case{4, true}}) {
    SCOPED_TRACE(c.type);
    ScriptedLink& link = LinkFor(c.type);
    link.failReads = true;
    EXPECT_EQ(store_.Initialize({kSerial, c.calInFlash, c.type}, link), kqUSBCommErr);
    EXPECT_EQ(FilesInFolder(), 0u);
    EXPECT_TRUE(link.ocxoValues.empty());  // the unit is not set up from it either
  }
}

// A block of values no unit has (a damaged flash or cache file) counts as
// absent: refused at open (-2, the status of a missing block), never parsed
// into levels of 1e300 or NaN, and never cached. A cache so damaged is read
// from the unit again. Non-finite entries are the flash's erased state: a
// block of only those is uncalibrated, its levels finite.
TEST_F(CalibrationStoreTest, ADamagedBlockCountsAsAbsent) {
  std::mt19937 random(7);
  auto fillDoubles = [](std::vector<uint8_t> block, double v) {
    for (size_t i = 0; i + 8 <= block.size(); i += 8) std::memcpy(&block[i], &v, 8);
    return block;
  };
  auto fillFloats = [](std::vector<uint8_t> block, float v) {
    for (size_t i = 0; i + 4 <= block.size(); i += 4) std::memcpy(&block[i], &v, 4);
    return block;
  };
  std::vector<uint8_t> noise = kq10Link_.block;
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  struct Case {
    const char* name;
    int type;
    std::vector<uint8_t> block;
    bool refused;
  };
  const std::vector<uint8_t>& kq10 = kq10Link_.block;
  const std::vector<uint8_t>& kq30 = kq30Link_.block;
  const Case cases[] = {
      {"KQ10 1e300", 2, fillDoubles(kq10, 1e300), true},
      {"KQ10 -1e300", 2, fillDoubles(kq10, -1e300), true},
      {"KQ10 random bytes", 2, noise, true},
      {"KQ30 1e30", 4, fillFloats(kq30, 1e30f), true},
      {"KQ30 -1e30", 4, fillFloats(kq30, -1e30f), true},
      {"KQ30 zeros", 4, std::vector<uint8_t>(kq30.size(), 0), true},
      {"KQ30 NaN", 4, fillFloats(kq30, NAN), false},
      {"KQ30 inf", 4, fillFloats(kq30, INFINITY), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedLink& link = LinkFor(c.type);
    const std::vector<uint8_t> good = link.block;
    link.block = c.block;
    Corrections fromFlash;
    EXPECT_EQ(fromFlash.InitializeFromFlash({kSerial, true, c.type}, link), c.refused ? kqInvalidDeviceErr : kqNoError);
    Corrections store;
    EXPECT_EQ(store.Initialize({kSerial, true, c.type}, link), c.refused ? kqInvalidDeviceErr : kqNoError);
    if (c.refused) {
      EXPECT_EQ(FilesInFolder(), 0u);
    } else {
      for (const double f : {1e6, 1e9, 5e9, 12e9}) {
        store.Config(30, false);
        EXPECT_TRUE(std::isfinite(store.GetCorrectionAt(f, 1, 1, 0, 0, -1))) << f;
      }
    }
    // The same damage in the cache: the unit's good block replaces it.
    WriteFile(Qvx(), link.eeprom, kQvxBytes);
    WriteFile(Block(), c.block, BlockFileBytes(c.type));
    link.block = good;
    const int dumps = link.flashDumps;
    ASSERT_EQ(store.Initialize({kSerial, true, c.type}, link), kqNoError);
    EXPECT_EQ(link.flashDumps, dumps + (c.refused ? 1 : 0));
    if (c.refused) {
      EXPECT_EQ(ReadFile(Block()), Head(good, BlockFileBytes(c.type)));
    }
    fs::remove(Qvx());
    fs::remove(Block());
  }
}

TEST_F(CalibrationStoreTest, FilesAreReplacedByRenameNotRewrittenInPlace) {
  // A reader holding the old file (here a second link to it) keeps a whole
  // old file; the name moves to a whole new one.
  WriteFile(Qvx(), kq10Link_.eeprom, 10);
  const fs::path held = folder_.Path() / "held";
  fs::create_hard_link(Qvx(), held);
  ASSERT_EQ(store_.Initialize({kSerial, true, 2}, kq10Link_), kqNoError);
  EXPECT_EQ(fs::file_size(held), 10u);
  EXPECT_EQ(fs::file_size(Qvx()), kQvxBytes);
}

TEST_F(CalibrationStoreTest, AFolderThatCannotBeWrittenCostsOnlyTheCache) {
  for (const std::string& folder : {(folder_.Path() / "missing").string(), std::string(300, 'x')}) {
    setCalFilePath(folder);
    kq10Link_.flashDumps = 0;
    EXPECT_EQ(store_.Initialize({kSerial, true, 2}, kq10Link_), kqNoError);
    EXPECT_EQ(kq10Link_.flashDumps, 1);
    store_.Config(28, false);
    EXPECT_NEAR(store_.GetCorrectionAt(10e6, 1, 0, 0, 0, -1), 13.00875, 1e-9);
  }
  EXPECT_EQ(FilesInFolder(), 0u);
}

TEST_F(CalibrationStoreTest, NoFileHoldsAnotherUnitsData) {
  // The store is reused when its slot opens another unit: a type 1 unit has
  // no block, a KQ30 unit no EEPROM image, to overwrite the first unit's.
  ASSERT_EQ(store_.Initialize({kSerial, true, 2}, kq10Link_), kqNoError);
  ASSERT_EQ(store_.Initialize({654321, false, 1}, kq10Link_), kqNoError);
  EXPECT_EQ(ReadFile(folder_.Path() / "D00654321.bin"), std::vector<uint8_t>(kKQ10BlockFile, 0));
  ASSERT_EQ(store_.Initialize({777, true, 4}, kq30Link_), kqNoError);
  EXPECT_EQ(ReadFile(folder_.Path() / "00000777.qvx"), std::vector<uint8_t>(kQvxBytes, 0));
}

}  // namespace
}  // namespace kq_test
