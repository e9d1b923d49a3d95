// The store's load for the ARM build: the unit's flash at every open, no
// cache file read or written, no calibration without one in flash, and a
// dump that came short never parsed.

#include <gtest/gtest.h>

#include <filesystem>

#include "kq/core/calibration/corrections.h"
#include "kq/core/support/cal_folder.h"
#include "kq/tests/calibration/cal_image_builder.h"
#include "kq/tests/calibration/scripted_link.h"
#include "instrument/tests/support/scoped_data_folder.h"

namespace kqarm_test {
namespace {

class FlashCalibration : public ::testing::Test {
 protected:
  void SetUp() override {
    kq::setCalFilePath(folder_.Path().string());
    link_.eeprom = kq_test::BuildKQ10Eeprom();
    link_.block = kq_test::BuildKQ10Block();
  }
  void TearDown() override { kq::setCalFilePath(""); }

  instrument_test::ScopedDataFolder folder_;
  kq_test::ScriptedLink link_;
  kq::Corrections store_;
};

TEST_F(FlashCalibration, LoadsFromTheDumpAndKeepsNoFiles) {
  ASSERT_EQ(store_.InitializeFromFlash({123, true, 2}, link_), kqNoError);
  EXPECT_EQ(link_.flashDumps, 1);
  EXPECT_EQ(link_.eepromReads, 0);
  ASSERT_NE(store_.Model(), nullptr);
  // The same images through the cached load give the same corrections.
  kq_test::ScriptedLink cachedLink = link_;
  kq::Corrections cached;
  ASSERT_EQ(cached.Initialize({124, true, 2}, cachedLink), kqNoError);
  for (double f : {10e6, 500e6, 3e9}) {
    EXPECT_EQ(store_.GetCorrectionAt(f, 1, 1, 0, 0.0, -1), cached.GetCorrectionAt(f, 1, 1, 0, 0.0, -1)) << f;
  }
  // Only the cached load wrote its files.
  for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
    EXPECT_EQ(entry.path().filename().string().find("123"), std::string::npos) << entry.path();
  }
}

TEST_F(FlashCalibration, RefusesWhatItCannotLoad) {
  struct Case {
    const char* what;
    kq::UnitIdentity unit;
    bool failReads;
    kqStatus status;
    int dumps;
  } cases[] = {
      {"no calibration in flash", {1, false, 2}, false, kqInvalidDeviceErr, 0},
      {"type 1 without flash", {1, false, 1}, false, kqInvalidDeviceErr, 0},
      {"unknown type", {1, true, 7}, false, kqInvalidDeviceErr, 0},
      {"a dump that came short", {1, true, 4}, true, kqUSBCommErr, 1},
  };
  for (const Case& c : cases) {
    kq_test::ScriptedLink link = link_;
    link.failReads = c.failReads;
    kq::Corrections store;
    EXPECT_EQ(store.InitializeFromFlash(c.unit, link), c.status) << c.what;
    EXPECT_EQ(link.flashDumps, c.dumps) << c.what;
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder_.Path()));
}

}  // namespace
}  // namespace kqarm_test
