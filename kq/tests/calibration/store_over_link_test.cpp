// The calibration store over the analyzer's command link, against the
// simulated unit: the images it reads from the flash and the EEPROM reach the
// cache files and the corrections whole, the KQ30 set-up reaches the unit,
// and a read that breaks off leaves nothing behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "kq/core/calibration/corrections.h"
#include "kq/core/support/cal_folder.h"
#include "kq/core/transport/device_interface.h"
#include "kq/tests/calibration/cal_image_builder.h"
#include "sim/ftdi/bus.h"
#include "sim/kq/fixtures.h"
#include "sim/kq/simulated_kq.h"
#include "instrument/base/clock_test_hooks.h"
#include "instrument/tests/support/scoped_data_folder.h"

namespace kq_test {
namespace {

using namespace kq;

namespace fs = std::filesystem;

std::vector<uint8_t> ReadStoredFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> LeadingBytes(const std::vector<uint8_t>& bytes, size_t n) {
  return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)};
}

class StoreOverLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    instrument::UseFakeClockForTesting(0, 0);
    setCalFilePath(folder_.Path().string());
  }
  void TearDown() override {
    link_.Shutdown();
    sim::ftdi::ResetBus();
    setCalFilePath("");
    instrument::UseRealClockForTesting();
  }

  // A unit whose flash holds the fixture images: KQ10 the EEPROM image then
  // the block, KQ30 the block alone.
  void Attach(bool kq30) {
    sim::kq::KqSetup setup = kq30 ? sim::kq::KQ30Setup() : sim::kq::KQ10Setup();
    eeprom_ = kq30 ? setup.eeprom : BuildKQ10Eeprom();
    block_ = kq30 ? BuildKQ30Block() : BuildKQ10Block();
    setup.eeprom = eeprom_;
    std::vector<uint8_t> flash = kq30 ? block_ : eeprom_;
    if (!kq30) flash.insert(flash.end(), block_.begin(), block_.end());
    flash.resize(setup.flash.size(), 0);
    setup.flash = flash;
    unit_ = sim::kq::AttachKq(setup);
    instrument::SetFakeSleepHookForTesting([model = unit_.model](uint64_t ms) { model->Advance(ms); });
    ASSERT_EQ(link_.Initialize(), 1);
    link_.SetDeviceType(kq30 ? 4 : 2);
    unit_.model->ClearFrames();
  }
  size_t FilesInFolder() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder_.Path()), {}));
  }
  bool UnitReceived(std::vector<uint8_t> command) const {
    const auto frames = unit_.model->Frames();
    return std::any_of(frames.begin(), frames.end(),
                       [&](const sim::kq::SlipFrame& f) { return f.bytes == command; });
  }

  instrument_test::ScopedDataFolder folder_;
  sim::kq::Unit unit_;
  DeviceInterface link_;
  Corrections store_;
  std::vector<uint8_t> eeprom_;
  std::vector<uint8_t> block_;
};

TEST_F(StoreOverLinkTest, KQ10FlashDumpReachesTheFilesAndTheCorrections) {
  Attach(false);
  ASSERT_EQ(store_.Initialize({123456, true, 2}, &link_), kqNoError);
  EXPECT_EQ(ReadStoredFile(folder_.Path() / "00123456.qvx"), LeadingBytes(eeprom_, 3128));
  EXPECT_EQ(ReadStoredFile(folder_.Path() / "D00123456.bin"), LeadingBytes(block_, 458624));
  store_.Config(28, false);
  EXPECT_NEAR(store_.GetCorrectionAt(10e6, 1, 0, 0, 0, -1), 13.00875, 1e-9);
}

TEST_F(StoreOverLinkTest, KQ10EepromReadBesideACachedBlock) {
  Attach(false);
  std::ofstream(folder_.Path() / "D00123456.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(block_.data()), 458624);
  ASSERT_EQ(store_.Initialize({123456, false, 2}, &link_), kqNoError);
  EXPECT_EQ(ReadStoredFile(folder_.Path() / "00123456.qvx"), LeadingBytes(eeprom_, 3128));
}

TEST_F(StoreOverLinkTest, KQ30SetUpFromItsBlock) {
  Attach(true);
  ASSERT_EQ(store_.Initialize({23456789, true, 4}, &link_), kqNoError);
  EXPECT_EQ(ReadStoredFile(folder_.Path() / "D23456789.bin"), LeadingBytes(block_, 571616));
  EXPECT_TRUE(UnitReceived({'R', 'f', 0x34, 0x12}));                // the block's OCXO value
  EXPECT_TRUE(UnitReceived({'Z', '2', 41216 & 0xFF, 41216 >> 8}));  // crossover at 8245 MHz
  EXPECT_TRUE(UnitReceived({'R', 'x'}));
}

TEST_F(StoreOverLinkTest, AReadThatBreaksOffLeavesNothingBehind) {
  Attach(false);
  unit_.model->LimitDataBytes(100000);  // the flash dump stops a quarter of the way
  EXPECT_EQ(store_.Initialize({123456, true, 2}, &link_), kqUSBCommErr);
  EXPECT_EQ(FilesInFolder(), 0u);

  sim::ftdi::SetUnplugged(unit_.bridge, true);  // gone while its EEPROM is read
  EXPECT_EQ(store_.Initialize({123456, false, 1}, &link_), kqUSBCommErr);
  EXPECT_EQ(FilesInFolder(), 0u);
}

}  // namespace
}  // namespace kq_test
