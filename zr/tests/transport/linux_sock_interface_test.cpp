// The UDP socket layer against a simulated networked unit over loopback:
// commands out, data datagrams in with both payload sizes, the counter check
// and every way a transfer can fail, each logged once.

#include "zr/core/transport/linux_sock_interface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sim/zr/udp_unit.h"
#include "zr/core/model/blocks.h"
#include "zr/core/transport/command_list.h"
#include "zr/tests/transport/net_test_support.h"

namespace zr_test {

using namespace zr;

namespace {

using sim::zr::DatagramFault;
using sim::zr::UdpUnit;
using sim::zr::UdpUnitOptions;

constexpr std::uint32_t kAuxMagic = 0x31555834;

class LinuxSockTest : public NetTest {
 protected:
  void Open(UdpUnitOptions options = {}) {
    unit_ = std::make_unique<UdpUnit>(options);
    ASSERT_TRUE(socket_.AllocateResources(kHostIP, kUnitIP, unit_->Port()));
  }

  // Sends a packet of `n` dummy fetches (8 KiB each) on slot 0.
  void FetchDummyBlocks(int n) {
    CommandList list;
    list.AddFetchUDPDummyData(n);
    socket_.BeginCommandXfer(0, list.GetCommandPtr(0));
    ASSERT_EQ(socket_.FinishCommandXfer(0), kUDPCommandPacketBytes);
  }

  // Receives `bytes` on `slot`; true when the transfer was good.
  bool Receive(int slot, int bytes) {
    socket_.BeginDataXfer(slot, bytes, 2000);
    return socket_.FinishDataXfer(slot) == bytes && !socket_.TimedOut(slot);
  }

  // Dummy block k holds k in every word.
  std::uint32_t WordOfBlock(int slot, int block) const {
    std::uint32_t word = 0;
    std::memcpy(&word, socket_.Data(slot) + block * kUnitBlockBytes, sizeof(word));
    return word;
  }

  std::unique_ptr<UdpUnit> unit_;
  LinuxSockInterface socket_;
};

TEST_F(LinuxSockTest, TransfersLandContiguouslyInEitherDatagramSize) {
  UdpUnitOptions options;
  options.firstCounter = 65534;  // the stream wraps inside the first transfer
  Open(options);

  FetchDummyBlocks(4);
  ASSERT_TRUE(Receive(0, 4 * kUnitBlockBytes));
  for (int k = 0; k < 4; ++k) EXPECT_EQ(WordOfBlock(0, k), static_cast<std::uint32_t>(k));
  EXPECT_EQ(unit_->DatagramsFramed(), 4u);

  // The same 32 KiB as one datagram once both ends are fragmented.
  CommandList fragment;
  fragment.AddSetUDPFragmentation(true);
  fragment.AddFetchUDPDummyData(4);
  socket_.BeginCommandXfer(1, fragment.GetCommandPtr(0));
  EXPECT_EQ(socket_.FinishCommandXfer(1), kUDPCommandPacketBytes);
  socket_.SetFragmentation(true);
  ASSERT_TRUE(Receive(1, 4 * kUnitBlockBytes));
  for (int k = 0; k < 4; ++k) EXPECT_EQ(WordOfBlock(1, k), static_cast<std::uint32_t>(4 + k));
  EXPECT_EQ(unit_->DatagramsFramed(), 5u);

  // Nothing asked, nothing waited for.
  socket_.BeginDataXfer(2, 0, 2000);
  EXPECT_EQ(socket_.FinishDataXfer(2), 0);
  EXPECT_FALSE(socket_.TimedOut(2));
  EXPECT_TRUE(LoggedErrors().empty());
}

// The user's guide and the header tell a user what this line means and what to
// set: the system grants at most net.core.rmem_max of the receive buffer
// asked for, and Linux reports twice the size granted.
TEST_F(LinuxSockTest, ReceiveBufferTheSystemGrantsIsLoggedAsTwiceItsSize) {
  std::ifstream limitFile("/proc/sys/net/core/rmem_max");
  long long limit = 0;
  ASSERT_TRUE(limitFile >> limit);
  Open();
  const long long granted = std::min<long long>(limit, LinuxSockInterface::kReceiveBufferBytes);
  std::ifstream log(dataFolder_.Path() / "zr80_error_log.txt");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Warning: Socket SO_RCVBUF size not properly set, size after setting " +
                      std::to_string(2 * granted) + "\n"),
            std::string::npos)
      << text;
}

TEST_F(LinuxSockTest, AuxBlocksArriveWhole) {
  Open();
  CommandList list;
  list.AddFetchAux();
  socket_.BeginDataXfer(0, kUnitBlockBytes, 2000);
  socket_.BeginCommandXfer(0, list.GetCommandPtr(0));
  socket_.FinishCommandXfer(0);
  ASSERT_EQ(socket_.FinishDataXfer(0), kUnitBlockBytes);
  std::uint32_t magic = 0;
  std::memcpy(&magic, socket_.Data(0), sizeof(magic));
  EXPECT_EQ(magic, kAuxMagic);
  EXPECT_EQ(socket_.XferLenRequested(0), kUnitBlockBytes);
}

struct FailureCase {
  const char* name;
  DatagramFault fault;
  std::string logged;  // the one error line of the failed transfer
  bool linkSurvives;   // a later transfer of the same link is good
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class LinuxSockFailureTest : public LinuxSockTest, public ::testing::WithParamInterface<FailureCase> {};

// Two transfers of 4 datagrams in flight, the second datagram of the stream
// damaged: the first transfer fails and is logged once; once the link is
// closed the second fails at once without another line.
TEST_P(LinuxSockFailureTest, FailsTheTransferAndLogsOnce) {
  UdpUnitOptions options;
  options.firstCounter = 5;
  Open(options);
  unit_->InjectDatagramFault(GetParam().fault, 1);
  socket_.BeginDataXfer(0, 4 * kUnitBlockBytes, 2000);
  socket_.BeginDataXfer(1, 4 * kUnitBlockBytes, 2000);
  FetchDummyBlocks(8);

  EXPECT_FALSE(Receive(0, 4 * kUnitBlockBytes));
  EXPECT_TRUE(socket_.TimedOut(0));
  EXPECT_EQ(LoggedErrors(), std::vector<std::string>{GetParam().logged});
  if (GetParam().linkSurvives) {
    EXPECT_TRUE(Receive(1, 4 * kUnitBlockBytes));
  } else {
    EXPECT_EQ(socket_.FinishDataXfer(1), 0);
    EXPECT_TRUE(socket_.TimedOut(1));
    EXPECT_EQ(LoggedErrors().size(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LinuxSockFailureTest,
    ::testing::Values(
        FailureCase{"Drop", DatagramFault::kDrop, "Error: FinishDataXfer UDP Counters: 5 7, Delta: 2", false},
        FailureCase{"Duplicate", DatagramFault::kDuplicate, "Error: FinishDataXfer UDP Counters: 6 6, Delta: 0",
                    false},
        FailureCase{"Swap", DatagramFault::kSwapWithNext, "Error: FinishDataXfer UDP Counters: 5 7, Delta: 2",
                    false},
        // A short datagram is no data, but the stream is still in step.
        FailureCase{"Truncate", DatagramFault::kTruncate,
                    "Error: FinishDataXfer recvmmsg invalid number of bytes returned, 28672 of 32768", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinuxSockTest, ALostLastDatagramTimesOutAfterTheReceiveTimeOut) {
  Open();
  unit_->InjectDatagramFault(DatagramFault::kDrop, 3);
  FetchDummyBlocks(4);
  EXPECT_FALSE(Receive(0, 4 * kUnitBlockBytes));
  EXPECT_EQ(LoggedErrors(), std::vector<std::string>{"Error: FinishDataXfer recvmmsg recieved 3 of 4 msgs"});
  // The closed link fails every later command and transfer.
  CommandList list;
  socket_.BeginCommandXfer(0, list.GetCommandPtr(0));
  EXPECT_LT(socket_.FinishCommandXfer(0), 0);
  EXPECT_TRUE(socket_.CommandError());
}

// An abort from another thread wakes a receive that waits on a unit that
// sends nothing: the transfer ends within the short gap rather than the
// 2-second time-out, and fails as a short one does.
TEST_F(LinuxSockTest, AnInterruptEndsTheWaitOnASilentUnit) {
  using Clock = std::chrono::steady_clock;
  Open();
  Clock::time_point interruptedAt{};
  std::thread abort([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    interruptedAt = Clock::now();
    socket_.Interrupt();
  });
  EXPECT_FALSE(Receive(0, 4 * kUnitBlockBytes));
  const Clock::time_point ended = Clock::now();
  abort.join();
  // Room for a loaded host; far below the receive time-out.
  EXPECT_LT(ended - interruptedAt, std::chrono::milliseconds(LinuxSockInterface::kInterruptedGapMs + 500));
  EXPECT_EQ(LoggedErrors(), std::vector<std::string>{"Error: FinishDataXfer recvmmsg recieved 0 of 4 msgs"});
}

// A unit that has sent when the abort comes: the interrupted transfer still
// takes every datagram, and the link serves the next one once resumed. The
// datagrams are all sent before the interrupt, so that a sending thread held
// up on a loaded host cannot be mistaken for a unit gone quiet.
TEST_F(LinuxSockTest, AnInterruptedTransferOfAUnitThatStillSendsCompletes) {
  Open();
  const std::uint64_t framedBefore = unit_->DatagramsFramed();
  FetchDummyBlocks(32);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (unit_->DatagramsFramed() < framedBefore + 32 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(unit_->DatagramsFramed(), framedBefore + 32);
  socket_.Interrupt();
  EXPECT_TRUE(Receive(0, 32 * kUnitBlockBytes));
  socket_.Resume();
  FetchDummyBlocks(1);
  EXPECT_TRUE(Receive(0, kUnitBlockBytes));
  EXPECT_TRUE(LoggedErrors().empty());
}

TEST_F(LinuxSockTest, ANewLinkStartsANewSequenceAndEveryJumpIsActedOn) {
  Open();
  for (int round = 0; round < 2; ++round) {
    // A fresh link takes any first counter, however far from the last one.
    ASSERT_TRUE(socket_.AllocateResources(kHostIP, kUnitIP, unit_->Port()));
    // Three datagrams, the middle one lost: the transfer of two takes the
    // other two, so nothing is left to reach the next link.
    unit_->InjectDatagramFault(DatagramFault::kDrop, 1);
    FetchDummyBlocks(3);
    EXPECT_FALSE(Receive(0, 2 * kUnitBlockBytes)) << round;
    EXPECT_EQ(LoggedErrors().size(), static_cast<std::size_t>(round + 1));
  }
}

TEST_F(LinuxSockTest, ACommandBegunTwiceIsNotSentAndMarksTheLink) {
  Open();
  CommandList list;
  list.AddFetchUDPDummyData(1);
  socket_.BeginCommandXfer(3, list.GetCommandPtr(0));
  socket_.BeginCommandXfer(3, list.GetCommandPtr(0));
  EXPECT_EQ(socket_.FinishCommandXfer(3), kUDPCommandPacketBytes);
  EXPECT_TRUE(socket_.CommandError());
  ASSERT_TRUE(Receive(3, kUnitBlockBytes));
  // The unit runs packets in order: by the time the next packet's block is
  // here, a second copy of the first would have been counted.
  FetchDummyBlocks(1);
  ASSERT_TRUE(Receive(3, kUnitBlockBytes));
  EXPECT_EQ(unit_->CommandPackets(), 2u);
}

TEST_F(LinuxSockTest, RefusesAddressesItCannotUse) {
  struct Case {
    const char* host;
    const char* device;
  };
  const Case cases[] = {
      {"localhost", kUnitIP},
      {kHostIP, "127.0.0.2;reboot"},
      {"192.0.2.1", kUnitIP},  // a valid address, but not this host's
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(socket_.AllocateResources(c.host, c.device, 50000)) << c.host << " " << c.device;
    EXPECT_EQ(socket_.Data(0), nullptr);
  }
  EXPECT_EQ(LoggedErrors(), (std::vector<std::string>{"Error: AllocateResources invalid IP address",
                                                      "Error: AllocateResources invalid IP address",
                                                      "Error: AllocateResources bind returned -1"}));
}

}  // namespace

}  // namespace zr_test
