// The calibration folder: the one a client set, else the working directory
// as it was when first asked. Each test runs in a process of its own, so
// "first" is the test's first call.

#include "kq/core/support/cal_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "instrument/tests/support/scoped_data_folder.h"

namespace kq_test {
namespace {

using namespace kq;

namespace fs = std::filesystem;

// Runs the test body in a temporary working directory, restored afterwards.
class CalFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    fs::current_path(scratch_.Path());
  }
  void TearDown() override {
    fs::current_path(previous_);
    setCalFilePath("");
  }

  instrument_test::ScopedDataFolder scratch_;
  fs::path previous_;
};

TEST_F(CalFolderTest, WorkingDirectoryOfTheFirstCallWhenNoneIsSet) {
  const std::string first = getCorrectionFilePath();
  EXPECT_EQ(fs::path(first), fs::canonical(scratch_.Path()));
  fs::current_path(previous_);
  EXPECT_EQ(getCorrectionFilePath(), first);
}

TEST_F(CalFolderTest, AClientFolderStandsUntilCleared) {
  const std::string workingDirectory = getAppDataPath();
  setCalFilePath("/srv/cal");
  EXPECT_EQ(getCorrectionFilePath(), "/srv/cal");  // taken as given: no separator added
  setCalFilePath("");
  EXPECT_EQ(getCorrectionFilePath(), workingDirectory);
}

TEST_F(CalFolderTest, AWorkingDirectoryGoneIsReportedAndStillUsed) {
  const fs::path gone = scratch_.Path() / "gone";
  fs::create_directory(gone);
  fs::current_path(gone);
  const std::string first = getAppDataPath();
  fs::current_path(scratch_.Path());
  fs::remove(gone);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(getAppDataPath(), first);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "stat: ");
}

TEST_F(CalFolderTest, FileExists) {
  EXPECT_TRUE(fileExists(scratch_.Path().string()));
  EXPECT_FALSE(fileExists((scratch_.Path() / "none").string()));
  EXPECT_FALSE(fileExists(""));
}

}  // namespace
}  // namespace kq_test
