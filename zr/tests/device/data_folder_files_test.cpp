// What the library finds in place of its files, through the exports against
// a simulated USB unit: a FIFO or a directory under the name of the
// calibration cache is never waited on nor used, and without a usable data
// folder no cache is read from or written into the working directory. Either
// way the unit opens with the calibration of its own flash.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "instrument/tests/support/fifo_watchdog.h"
#include "platform/data_folder/data_folder.h"
#include "platform/data_folder/data_folder_test_hooks.h"
#include "zr/core/calibration/cal_data.h"
#include "zr/core/calibration/cal_data_cache.h"
#include "zr/tests/device/usb_device_fixture.h"

namespace zr_test {

using namespace zr;

namespace {

namespace fs = std::filesystem;

using sim::zr::Model;
using sim::zr::Program;

constexpr int kFilesSerial = 20240501;
constexpr char kFilesCacheName[] = "zr20240501.bin";

void ExpectCalibratedFromFlash(int handle) {
  bool hasPretest = false;
  bool hasCorrections = false;
  ASSERT_EQ(zrAdminDeviceHasCorrections(handle, &hasPretest, &hasCorrections), zrNoError);
  EXPECT_TRUE(hasCorrections);
}

class NonRegularFileTest : public UsbDeviceTest, public ::testing::WithParamInterface<bool> {};

// (The FFT wisdom file's reader: zr/tests/calibration/fft_wisdom_file_test.cpp.)
TEST_P(NonRegularFileTest, InPlaceOfTheCacheIsNeitherWaitedOnNorUsed) {
  const bool fifoInPlace = GetParam();
  const fs::path path = fs::path(GetProgramDataPath()) / kFilesCacheName;
  std::optional<instrument_test::FifoWatchdog> fifo;
  if (fifoInPlace) {
    fifo.emplace(path);
  } else {
    ASSERT_TRUE(fs::create_directory(path));
  }
  auto unit = Plug(Model::kZR80A, kFilesSerial, Program::kRun);

  const int handle = Open(kFilesSerial);
  ASSERT_GE(handle, 0);
  ExpectCalibratedFromFlash(handle);
  if (fifo) {
    EXPECT_FALSE(fifo->Released()) << "the open waited on the FIFO";
  }
}

INSTANTIATE_TEST_SUITE_P(DataFolderFiles, NonRegularFileTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Fifo" : "Directory";
                         });

std::vector<std::string> FolderEntries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

std::vector<uint8_t> FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the test in a fresh working directory of its own, restored and
// removed afterwards.
class NoDataFolderTest : public UsbDeviceTest {
 protected:
  void SetUp() override {
    UsbDeviceTest::SetUp();
    std::string pattern = (fs::path(::testing::TempDir()) / "zr_cwdXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    workingDirectory_ = pattern;
    previous_ = fs::current_path();
    fs::current_path(workingDirectory_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(workingDirectory_);
    UsbDeviceTest::TearDown();
  }

  fs::path workingDirectory_;
  fs::path previous_;
};

TEST_F(NoDataFolderTest, NoCacheIsReadFromOrWrittenIntoTheWorkingDirectory) {
  const fs::path blocker = workingDirectory_ / "blocker";
  std::ofstream(blocker) << "a file where the data folder's parent should be";
  const std::vector<uint8_t> decoy(zr::kZR80ImageSize, 0x5A);
  std::ofstream(workingDirectory_ / kFilesCacheName, std::ios::binary)
      .write(reinterpret_cast<const char*>(decoy.data()), static_cast<std::streamsize>(decoy.size()));

  for (const fs::path& unusable : {blocker, workingDirectory_ / "missing" / "vantrel"}) {
    SCOPED_TRACE(unusable.string());
    OverrideProgramDataPathForTesting(unusable.string() + "/");
    ASSERT_EQ(GetProgramDataPath(), "");

    std::vector<uint8_t> image(decoy.size(), 0);
    EXPECT_FALSE(GetCorrectionsFromFile(kFilesSerial, image.data(), false)) << "the decoy was read";
    EXPECT_FALSE(CorrectionFileExists(kFilesSerial));

    auto unit = Plug(Model::kZR80A, kFilesSerial, Program::kRun);
    const int handle = Open(kFilesSerial);
    ASSERT_GE(handle, 0);
    ExpectCalibratedFromFlash(handle);
    EXPECT_EQ(zrCloseDevice(handle), zrNoError);
    Forget(handle);
    sim::usb::Bus::UnplugAll();

    std::vector<std::string> entries = FolderEntries(workingDirectory_);
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"blocker", kFilesCacheName}))
        << "the working directory holds what the test put there, and only that";
    EXPECT_TRUE(FileBytes(workingDirectory_ / kFilesCacheName) == decoy) << "the decoy was replaced";
  }
}

}  // namespace

}  // namespace zr_test
