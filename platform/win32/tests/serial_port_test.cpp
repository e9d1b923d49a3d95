#include "platform/win32/win32.h"
#include "instrument/tests/support/fifo_watchdog.h"
#include "instrument/tests/support/scoped_data_folder.h"
#include "platform/win32/tests/without_file_access_override.h"
#include "platform/win32/win32_test_hooks.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

namespace {

constexpr int kPort = 7;
constexpr const char* kPortName = R"(\\.\COM7)";

HANDLE OpenPort(const char* name = kPortName) {
  return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

// A pseudo-terminal attached as COM7: the test plays the device on the master
// side. The slave keeps the default settings of a fresh terminal (echo,
// canonical mode, CR/LF translation), so anything the layer fails to switch
// off shows in the bytes.
class SerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    AttachComPortForTesting(kPort, ptsname(master_));
  }

  void TearDown() override {
    AttachComPortForTesting(kPort, "");
    if (master_ >= 0) {
      close(master_);
    }
  }

  // Everything the master can read within 100 ms of quiet.
  std::vector<unsigned char> DrainMaster() {
    std::vector<unsigned char> bytes;
    pollfd watched{master_, POLLIN, 0};
    while (poll(&watched, 1, 100) > 0 && (watched.revents & POLLIN) != 0) {
      std::array<unsigned char, 512> chunk{};
      const ssize_t n = read(master_, chunk.data(), chunk.size());
      if (n <= 0) {
        break;
      }
      bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
    }
    return bytes;
  }

  int master_ = -1;
};

std::vector<unsigned char> EveryByteValue() {
  std::vector<unsigned char> bytes(256);
  std::iota(bytes.begin(), bytes.end(), 0);
  return bytes;
}

TEST_F(SerialPortTest, EveryByteValuePassesUnchangedBothWays) {
  HANDLE port = OpenPort();
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  const std::vector<unsigned char> sent = EveryByteValue();

  DWORD written = 0;
  ASSERT_NE(WriteFile(port, sent.data(), static_cast<DWORD>(sent.size()), &written, nullptr), 0);
  EXPECT_EQ(written, sent.size());
  EXPECT_EQ(DrainMaster(), sent);

  ASSERT_EQ(write(master_, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  std::vector<unsigned char> received(sent.size());
  DWORD read = 0;
  ASSERT_NE(ReadFile(port, received.data(), static_cast<DWORD>(received.size()), &read, nullptr), 0);
  EXPECT_EQ(read, sent.size());
  EXPECT_EQ(received, sent);
  // No echo of what the device sent went back to it.
  EXPECT_TRUE(DrainMaster().empty());

  EXPECT_NE(CloseHandle(port), 0);
}

TEST_F(SerialPortTest, SilentDeviceEndsTheReadShortAfterTheTimeOut) {
  HANDLE port = OpenPort();
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  const unsigned char partial = 'r';
  ASSERT_EQ(write(master_, &partial, 1), 1);

  std::array<unsigned char, 3> reply{};
  DWORD read = 99;
  EXPECT_NE(ReadFile(port, reply.data(), reply.size(), &read, nullptr), 0);
  EXPECT_EQ(read, 1u);
  EXPECT_EQ(reply[0], 'r');
  EXPECT_NE(CloseHandle(port), 0);
}

TEST_F(SerialPortTest, HungUpDeviceFailsTheRead) {
  HANDLE port = OpenPort();
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  close(std::exchange(master_, -1));

  unsigned char byte = 0;
  DWORD read = 0;
  EXPECT_EQ(ReadFile(port, &byte, 1, &read, nullptr), 0);
  EXPECT_EQ(read, 0u);
  EXPECT_NE(CloseHandle(port), 0);
}

TEST_F(SerialPortTest, OpenPortIsNotSharedUntilClosed) {
  HANDLE first = OpenPort();
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  EXPECT_EQ(OpenPort(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  ASSERT_NE(CloseHandle(first), 0);

  HANDLE again = OpenPort();
  ASSERT_NE(again, INVALID_HANDLE_VALUE);
  EXPECT_NE(CloseHandle(again), 0);
}

// The exclusive mode keeps out programs that take no lock (a plain open(), as
// a terminal program makes) until the port is closed again.
TEST_F(SerialPortTest, OpenPortRefusesOpensThatTakeNoLockUntilClosed) {
  const std::string device = ptsname(master_);
  const auto plainOpenError = [&device] {
    int error = 0;
    win32_test::RunWithoutExclusiveModeOverride([&device, &error] {
      const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      error = fd < 0 ? errno : 0;
      if (fd >= 0) {
        close(fd);
      }
    });
    return error;
  };
  HANDLE port = OpenPort();
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  EXPECT_EQ(plainOpenError(), EBUSY);
  ASSERT_NE(CloseHandle(port), 0);
  EXPECT_EQ(plainOpenError(), 0);
}

// A status text names the device behind a port, before an open and after.
TEST_F(SerialPortTest, PortAndHandleNameTheirDevice) {
  const std::string device = ptsname(master_);
  std::array<char, 256> name{};
  ASSERT_EQ(QueryDosDeviceA("COM7", name.data(), name.size()), device.size() + 2);
  EXPECT_EQ(std::string(name.data()), device);
  EXPECT_EQ(name[device.size() + 1], '\0');  // the end of the list
  for (const char* notAPort : {R"(\\.\COM7)", "COM0", "LPT1", "COM7x"}) {
    EXPECT_EQ(QueryDosDeviceA(notAPort, name.data(), name.size()), 0u) << notAPort;
  }
  EXPECT_EQ(QueryDosDeviceA("COM7", name.data(), device.size() + 1), 0u);  // no room for the list

  HANDLE port = OpenPort();
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  name.fill('x');
  ASSERT_EQ(GetFinalPathNameByHandleA(port, name.data(), name.size(), 0), device.size());
  EXPECT_EQ(std::string(name.data()), device);
  // Too small a buffer is told the size it needs.
  EXPECT_EQ(GetFinalPathNameByHandleA(port, name.data(), 4, 0), device.size() + 1);
  EXPECT_EQ(GetFinalPathNameByHandleA(INVALID_HANDLE_VALUE, name.data(), name.size(), 0), 0u);
  EXPECT_NE(CloseHandle(port), 0);
}

TEST_F(SerialPortTest, PendingInputIsDiscardedAtOpen) {
  // Stale bytes from before the open must not be taken for a reply.
  HANDLE first = OpenPort();
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  ASSERT_NE(CloseHandle(first), 0);
  const unsigned char stale = 'X';
  ASSERT_EQ(write(master_, &stale, 1), 1);

  HANDLE port = OpenPort();
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  const unsigned char fresh = 'Y';
  ASSERT_EQ(write(master_, &fresh, 1), 1);
  unsigned char byte = 0;
  DWORD read = 0;
  ASSERT_NE(ReadFile(port, &byte, 1, &read, nullptr), 0);
  EXPECT_EQ(byte, 'Y');
  EXPECT_NE(CloseHandle(port), 0);
}

TEST_F(SerialPortTest, PurgeDiscardsReceivedInputOnly) {
  HANDLE port = OpenPort();
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  const unsigned char stale[] = {'X', 0x00, 'X'};
  ASSERT_EQ(write(master_, stale, sizeof stale), static_cast<ssize_t>(sizeof stale));
  ASSERT_NE(PurgeComm(port, PURGE_RXCLEAR), 0);

  const unsigned char fresh = 'Y';
  ASSERT_EQ(write(master_, &fresh, 1), 1);
  unsigned char byte = 0;
  DWORD read = 0;
  ASSERT_NE(ReadFile(port, &byte, 1, &read, nullptr), 0);
  EXPECT_EQ(byte, 'Y');

  // Output is no business of the receive purge, and other flags are not supported.
  EXPECT_EQ(PurgeComm(port, 0x0004u), 0);
  EXPECT_EQ(PurgeComm(port, 0), 0);
  EXPECT_NE(CloseHandle(port), 0);
}

// Each failed open leaves its cause for GetLastError, so that a caller can
// tell a port that is not there from one this user may not open, one in use
// and one that is no serial port.
TEST_F(SerialPortTest, FailedOpensGiveNoHandleAndTheirCause) {
  const auto expectFailure = [](HANDLE handle, DWORD error, const char* what) {
    EXPECT_EQ(handle, INVALID_HANDLE_VALUE) << what;
    EXPECT_EQ(GetLastError(), error) << what;
  };
  const auto open = [](const char* name, DWORD access, DWORD share, DWORD disposition,
                       DWORD flags) {
    return CreateFileA(name, access, share, nullptr, disposition, flags, nullptr);
  };
  constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
  expectFailure(open(kPortName, GENERIC_READ, 0, OPEN_EXISTING, 0), ERROR_INVALID_PARAMETER, "read only");
  expectFailure(open(kPortName, kReadWrite, 1, OPEN_EXISTING, 0), ERROR_INVALID_PARAMETER, "shared");
  expectFailure(open(kPortName, kReadWrite, 0, 4, 0), ERROR_INVALID_PARAMETER, "open always");
  expectFailure(open(kPortName, kReadWrite, 0, OPEN_EXISTING, 0x40000000u), ERROR_INVALID_PARAMETER,
                "overlapped");
  expectFailure(open(nullptr, kReadWrite, 0, OPEN_EXISTING, 0), ERROR_INVALID_PARAMETER, "no name");
  expectFailure(open("/dev/null", kReadWrite, 0, OPEN_EXISTING, 0), ERROR_FILE_NOT_FOUND, "no COM name");

  AttachComPortForTesting(8, "/dev/null");
  expectFailure(OpenPort(R"(\\.\COM8)"), ERROR_GEN_FAILURE, "no terminal");
  AttachComPortForTesting(8, "/nonexistent/tty");
  expectFailure(OpenPort(R"(\\.\COM8)"), ERROR_FILE_NOT_FOUND, "missing");
  AttachComPortForTesting(8, "");
}

// The COM port folder holds links to devices, not files, so its entries are
// not held to being regular files; but what an entry leads to is opened
// without waiting, and refused unless it is a terminal.
TEST_F(SerialPortTest, AMappedEntryThatIsNoTerminalIsRefusedWithoutWaiting) {
  const instrument_test::ScopedDataFolder dataFolder;
  const std::filesystem::path links = dataFolder.Path() / "dosdevices";
  std::filesystem::create_directories(links / "com9");
  const instrument_test::FifoWatchdog fifo(links / "com10");
  for (const char* name : {R"(\\.\COM9)", R"(\\.\COM10)"}) {
    EXPECT_EQ(OpenPort(name), INVALID_HANDLE_VALUE) << name;
    EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE) << name;
  }
  EXPECT_FALSE(fifo.Released()) << "the open waited on the FIFO";
}

// A device the user may not open (not in its group) is no missing device. A
// terminal of mode 000 stands for it, opened without root's override of file
// permissions.
TEST_F(SerialPortTest, ForbiddenDeviceIsAccessDenied) {
  ASSERT_EQ(chmod(ptsname(master_), 0), 0);
  win32_test::RunWithoutFileAccessOverride([] {
    EXPECT_EQ(OpenPort(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  });
}

TEST_F(SerialPortTest, InvalidHandlesAreRefused) {
  unsigned char byte = 0;
  DWORD moved = 0;
  for (HANDLE bad : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
    EXPECT_EQ(ReadFile(bad, &byte, 1, &moved, nullptr), 0);
    EXPECT_EQ(WriteFile(bad, &byte, 1, &moved, nullptr), 0);
    EXPECT_EQ(PurgeComm(bad, PURGE_RXCLEAR), 0);
    EXPECT_EQ(CloseHandle(bad), 0);
  }
}

}  // namespace
