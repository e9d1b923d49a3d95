// What the library finds in place of its files, through the exports against
// a simulated USB unit: a FIFO or a directory under the name of the
// calibration cache is never waited on nor used; the unit opens with the
// calibration of its own flash.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "instrument/tests/support/fifo_watchdog.h"
#include "platform/data_folder/data_folder.h"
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

// (The FFT wisdom file's reader: instrument/tests/fft_wisdom_file_test.cpp.)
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

}  // namespace

}  // namespace zr_test
