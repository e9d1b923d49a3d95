/*
 * Checks a size-limited log writer that stamps its lines, and where the network error log is
 * placed, by logging a few messages and reading the file back from disk. The fixture gives each
 * test an empty temporary folder, so a test can plant an old log, a FIFO or a directory there
 * before it constructs a logger. Stamps are compared by shape, since their time differs from run
 * to run. The last two tests redirect the data path for the whole program and have to reset it
 * before they end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/data_folder/data_folder.h"
#include "platform/data_folder/data_folder_test_hooks.h"
#include "instrument/files/file_logger.h"
#include "instrument/tests/support/fifo_watchdog.h"
#include "zr/core/transport/zr_debug.h"

namespace zr_test {

using namespace zr;

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A stamped line: "YYYY-MM-DD HH:MM:SS: " and the message.
bool IsStampedLine(const std::string& line, const std::string& message) {
  // A 'd' stands for one digit and every other character for itself, 21 in all. Only the shape
  // counts: a month of 99 would pass.
  static constexpr std::string_view kShape = "dddd-dd-dd dd:dd:dd: ";
  // Keeps the indexing below in range, and substr from throwing on a short line.
  if (line.size() < kShape.size()) {
    return false;
  }
  for (size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = line[i] >= '0' && line[i] <= '9';
    if (kShape[i] == 'd' ? !digit : line[i] != kShape[i]) {
      return false;
    }
  }
  return line.substr(kShape.size()) == message;
}

class LoggerTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(testing::TempDir()) /
              ("zr_logger_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an aborted earlier run may have left under the same test name.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
};

TEST_F(LoggerTest, AppendsStampedMessagesToAnExistingFile) {
  const fs::path path = folder_ / "log.txt";
  // The temporary stream closes at the end of this statement, so the old line is on disk before
  // the logger opens the file.
  std::ofstream(path) << "earlier\n";
  {
    instrument::FileLogger logger(path.string(), 1000000);
    EXPECT_TRUE(logger.Log("%s: recv returned %d\n", "ReceiveThread", -1));
    EXPECT_TRUE(logger.Log("gap of %u packets\n", 3u));
  }
  std::istringstream lines(ReadFile(path));
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "earlier");
  std::getline(lines, line);
  EXPECT_TRUE(IsStampedLine(line, "ReceiveThread: recv returned -1")) << line;
  std::getline(lines, line);
  EXPECT_TRUE(IsStampedLine(line, "gap of 3 packets")) << line;
  // A fourth line would mean a stray newline or a message written twice.
  EXPECT_FALSE(std::getline(lines, line));
}

TEST_F(LoggerTest, RestartsWithTheMessageThatCrossedTheLimit) {
  const fs::path path = folder_ / "log.txt";
  std::ofstream(path) << std::string(90, 'x');
  // 90 bytes are there already and the message adds 41. The resulting 131 exceed the limit of 100,
  // so the old text goes and the new message is kept whole.
  instrument::FileLogger logger(path.string(), 100);
  // 21 bytes of stamp and 20 of message take the file past 100 bytes.
  EXPECT_TRUE(logger.Log("%s\n", "nineteen characters"));
  const std::string text = ReadFile(path);
  EXPECT_EQ(text.size(), 21u + 20u);
  EXPECT_TRUE(IsStampedLine(text.substr(0, text.size() - 1), "nineteen characters")) << text;

  EXPECT_TRUE(logger.Log("%s\n", "second"));  // 41 + 28 bytes: below the limit
  EXPECT_EQ(ReadFile(path).size(), 41u + 28u);
}

TEST_F(LoggerTest, LongMessagesAreCutToTheBuffer) {
  const fs::path path = folder_ / "log.txt";
  instrument::FileLogger logger(path.string(), 1000000);
  // The cut applies to the message alone: the 21 bytes of stamp come on top of the 2047 kept, and
  // no newline is added.
  EXPECT_TRUE(logger.Log("%s", std::string(5000, 'y').c_str()));
  EXPECT_EQ(ReadFile(path).size(), 21u + 2047u);
  EXPECT_FALSE(logger.Log(nullptr));
}

TEST_F(LoggerTest, AFileThatCannotBeOpenedSwitchesTheLoggerOffForGood) {
  const fs::path missing = folder_ / "missing";
  instrument::FileLogger logger((missing / "log.txt").string(), 1000000);
  EXPECT_FALSE(logger.Log("first\n"));
  // With the folder now in place an open could succeed, so the second refusal shows that the
  // logger does not try again after its first failure.
  fs::create_directories(missing);
  EXPECT_FALSE(logger.Log("second\n"));
  EXPECT_FALSE(fs::exists(missing / "log.txt"));
}

// A FIFO under the log's name would hold the transport thread that logs
// until someone read it.
TEST_F(LoggerTest, AnythingButARegularFileUnderItsNameSwitchesTheLoggerOff) {
  const fs::path fifoPath = folder_ / "fifo.txt";
  const instrument_test::FifoWatchdog fifo(fifoPath);
  const fs::path directory = folder_ / "directory.txt";
  fs::create_directory(directory);
  for (const fs::path& path : {fifoPath, directory}) {
    instrument::FileLogger logger(path.string(), 1000000);
    EXPECT_FALSE(logger.Log("first\n")) << path;
  }
  // Asked after the loop, when both loggers have made their attempt.
  EXPECT_FALSE(fifo.Released()) << "the logger waited on the FIFO";
}

TEST_F(LoggerTest, WithoutADataFolderThereIsNoNetworkErrorLog) {
  OverrideProgramDataPathForTesting((folder_ / "missing" / "vantrel").string() + "/");
  EXPECT_EQ(GetNetworkErrorLogFileName(), "");
  // The override outlives the fixture, so it is reset here. The check above is an EXPECT, which
  // lets this line run even when it fails.
  OverrideProgramDataPathForTesting("");
}

TEST_F(LoggerTest, NetworkErrorLogLivesInTheDataFolder) {
  // Has to precede the calls below, which depend on the data path; the trailing slash matters
  // because the file name is expected right after it.
  OverrideProgramDataPathForTesting(folder_.string() + "/");
  EXPECT_EQ(GetNetworkErrorLogFileName(), folder_.string() + "/zr80_error_log.txt");
  EXPECT_TRUE(networkErrorLogger().Log("%s failed: %d\n", "SendUDPPresetPacketLinuxSock", -1));
  const std::string text = ReadFile(folder_ / "zr80_error_log.txt");
  // Drops the final newline. The rest of the text must equal the message, so a second line in the
  // log would fail here too.
  EXPECT_TRUE(IsStampedLine(text.substr(0, text.size() - 1),
                            "SendUDPPresetPacketLinuxSock failed: -1"))
      << text;
  OverrideProgramDataPathForTesting("");
}

}  // namespace

}  // namespace zr_test
