// The protocol operations of DeviceInterface against a transport that plays a
// script of transfer outcomes: how many packets and polls each operation
// makes, what it returns, how long it pauses, and that a bad transfer leaves
// the sticky status at -6 and bad data out of the caller's buffers.

#include "zr/core/transport/device_interface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "zr/core/aux/aux_data.h"
#include "zr/core/transport/command_list.h"
#include "instrument/base/clock_test_hooks.h"
#include "instrument/base/system_time.h"

namespace zr_test {

using namespace zr;

namespace {

constexpr int kPacketBytes = 2048;
constexpr int kBlockBytes = 32768;

// How one scripted transfer ends.
struct Outcome {
  // Independent of the byte counts: TimedOut() leaves missingBytes at 0, so the result claims the
  // full length and the flag alone tells an operation that the transfer failed.
  bool timedOut = false;
  int missingBytes = 0;            // a short transfer moves this many fewer
  std::vector<uint8_t> head = {};  // the first bytes the unit sends

  static Outcome Good(std::vector<uint8_t> head = {}) { return {false, 0, std::move(head)}; }
  static Outcome TimedOut() { return {true, 0, {}}; }
  static Outcome Short(int missing) { return {false, missing, {}}; }
};

// Each Finish takes the next outcome of its kind; with none left, transfers
// are good and data read as zeros. Like the network transport's commands, it
// marks no failure itself: the protocol operations must.
class ScriptedTransport final : public DeviceInterface {
 public:
  ScriptedTransport() : DeviceInterface(kPacketBytes) {}

  // Loaded by a test before the operation runs. Commands and data have separate queues, so a
  // script for polls is not used up by the packets that ask for them.
  std::deque<Outcome> commandOutcomes;
  std::deque<Outcome> dataOutcomes;
  // Filled when a transfer begins, so a packet whose Finish then fails is counted as well.
  std::vector<std::vector<uint8_t>> packetsSent;
  int dataBegun = 0;
  int dataFinished = 0;

  ZrDeviceType GetDeviceType() const override { return zrDeviceTypeZR80A; }
  int Disconnect() override { return 0; }
  bool PresetDevice() override { return false; }

  void BeginCommandXfer(int, const uint8_t* packet) override {
    packetsSent.emplace_back(packet, packet + kPacketBytes);
  }
  // A short command is reported without the time-out flag: Short(4) gives 2044 of 2048 bytes, so
  // the operation has to compare the two counts.
  instrument::XferResult FinishCommandXfer(int) override {
    const Outcome outcome = Next(commandOutcomes);
    return {outcome.timedOut, kPacketBytes, kPacketBytes - outcome.missingBytes, nullptr};
  }
  void BeginDataXfer(int, int len, int) override {
    ++dataBegun;
    requested_ = len;
  }
  instrument::XferResult FinishDataXfer(int) override {
    ++dataFinished;
    const Outcome outcome = Next(dataOutcomes);
    // The block is filled and returned even for a failed outcome. An operation that copied without
    // checking the result would overwrite the caller's pattern with zeros, which the tests can
    // see. The head must not be longer than the requested length, as the copy into the block has
    // no bound of its own.
    buffer_.assign(static_cast<size_t>(requested_), 0);
    std::copy(outcome.head.begin(), outcome.head.end(), buffer_.begin());
    return {outcome.timedOut, requested_, requested_ - outcome.missingBytes, buffer_.data()};
  }

 private:
  static Outcome Next(std::deque<Outcome>& outcomes) {
    if (outcomes.empty()) return Outcome::Good();
    Outcome outcome = std::move(outcomes.front());
    outcomes.pop_front();
    return outcome;
  }

  int requested_ = 0;
  std::vector<uint8_t> buffer_;
};

class ProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override { instrument::UseFakeClockForTesting(0, 0); }
  void TearDown() override { instrument::UseRealClockForTesting(); }

  // Milliseconds the operation paused, on the fake clock.
  template <typename Operation>
  uint64_t PausedMs(Operation&& operation) {
    const uint64_t start = instrument::GetSystemTicks();
    operation();
    return instrument::GetSystemTicks() - start;
  }

  ScriptedTransport transport_;
};

// The list starts with one command and gains two. The second packet times out, so two are recorded
// and the third is not begun. The second call finds the script used up, gets good outcomes and
// returns true, while the status keeps the earlier failure: the return value speaks for one call,
// the status for those before it too.
TEST_F(ProtocolTest, SendCommandsStopsAtTheFirstBadPacketAndTheStatusStaysBad) {
  CommandList three;
  three.PushBackNewCommand();
  three.PushBackNewCommand();
  ASSERT_EQ(three.GetCommandCount(), 3);
  transport_.commandOutcomes = {Outcome::Good(), Outcome::TimedOut()};

  EXPECT_FALSE(transport_.SendCommands(three));
  EXPECT_EQ(transport_.packetsSent.size(), 2u) << "the third packet is never sent";
  EXPECT_EQ(transport_.TransferStatus(), zrConnectionLostErr);

  EXPECT_TRUE(transport_.SendCommands(three)) << "every packet good now";
  EXPECT_EQ(transport_.TransferStatus(), zrConnectionLostErr) << "sticky";
}

TEST_F(ProtocolTest, ShortCommandIsBadAndAnEmptyListIsSentTrivially) {
  CommandList one;
  transport_.commandOutcomes = {Outcome::Short(4)};
  EXPECT_FALSE(transport_.SendCommands(one));
  EXPECT_EQ(transport_.TransferStatus(), zrConnectionLostErr);

  ScriptedTransport fresh;
  CommandList empty;
  // A new list already holds one command, so it takes a prune to make it empty.
  empty.PruneLastCommand();
  ASSERT_EQ(empty.GetCommandCount(), 0);
  EXPECT_TRUE(fresh.SendCommands(empty));
  EXPECT_TRUE(fresh.packetsSent.empty());
  EXPECT_EQ(fresh.TransferStatus(), zrNoError);
}

TEST_F(ProtocolTest, EraseWaitsOrPollsAndReportsAnEraseThatNeverEnds) {
  const std::vector<uint8_t> busy = {0x01};
  const std::vector<uint8_t> done = {0xFE};  // other bits do not matter
  struct Case {
    const char* name;
    uint32_t mode;
    std::deque<Outcome> polls;
    ZrStatus expected;
    int expectedPolls;
    uint64_t expectedPauseMs;
  };
  // Mode 1 pauses once for 2000 ms and polls nothing. Mode 2 pauses 200 ms for each poll, so three
  // polls take 600 ms and the limit of 50 takes 10000 ms. The third case scripts 60 busy answers,
  // more than the limit: a used-up script reads as zeros, which means done, and would hide a
  // missing limit.
  const Case cases[] = {
      {"fixed wait of version-1 boot programs", 1, {Outcome::Good(busy)}, zrNoError, 0, 2000},
      {"done at the third poll",
       2,
       {Outcome::Good(busy), Outcome::Good(busy), Outcome::Good(done)},
       zrNoError,
       3,
       600},
      {"still erasing after 50 polls", 2, std::deque<Outcome>(60, Outcome::Good(busy)),
       zrConnectionLostErr, 50, 10000},
      {"poll answer lost", 2, {Outcome::TimedOut()}, zrConnectionLostErr, 1, 200},
  };
  for (const Case& c : cases) {
    ScriptedTransport transport;
    transport.dataOutcomes = c.polls;
    ZrStatus status = zrNoError;
    const uint64_t paused = PausedMs([&] { status = transport.EraseFlashPage(1280, c.mode); });
    EXPECT_EQ(status, c.expected) << c.name;
    EXPECT_EQ(transport.dataFinished, c.expectedPolls) << c.name;
    EXPECT_EQ(transport.packetsSent.size(), 1u + static_cast<size_t>(c.expectedPolls)) << c.name;
    EXPECT_EQ(paused, c.expectedPauseMs) << c.name;
  }
}

TEST_F(ProtocolTest, BootFPGATakesTheFirstAnswer) {
  struct Case {
    const char* name;
    std::deque<Outcome> commands;
    std::deque<Outcome> polls;
    ZrStatus expected;
    int expectedPolls;
  };
  // A time-out means the unit has not answered yet, so polling goes on, up to 40 times. The first
  // answer ends it by its first byte: 1 is loaded, 0 is failed. An answer of 1 byte out of 32768
  // counts too. A lost load command returns before the first pause.
  const Case cases[] = {
      {"loaded at the third poll",
       {},
       {Outcome::TimedOut(), Outcome::TimedOut(), Outcome::Good({1})},
       zrNoError,
       3},
      {"short answer still decides", {}, {Outcome{false, 32767, {1}}}, zrNoError, 1},
      {"unit reports failure", {}, {Outcome::Good({0})}, zrFPGABootErr, 1},
      {"unit never answers", {}, std::deque<Outcome>(40, Outcome::TimedOut()), zrFPGABootErr, 40},
      {"load command lost", {Outcome::TimedOut()}, {}, zrConnectionLostErr, 0},
  };
  for (const Case& c : cases) {
    ScriptedTransport transport;
    transport.commandOutcomes = c.commands;
    transport.dataOutcomes = c.polls;
    ZrStatus status = zrNoError;
    const uint64_t paused = PausedMs([&] { status = transport.BootFPGA(); });
    EXPECT_EQ(status, c.expected) << c.name;
    EXPECT_EQ(transport.dataFinished, c.expectedPolls) << c.name;
    // Each poll costs a 750 ms pause, so the unit that stays silent takes 40 x 750 = 30000 ms.
    EXPECT_EQ(paused, 750u * static_cast<uint64_t>(c.expectedPolls)) << c.name;
  }
}

TEST_F(ProtocolTest, FlashReadAndWrite) {
  std::vector<uint8_t> page(1024, 0x5A);
  EXPECT_EQ(PausedMs([&] { EXPECT_EQ(transport_.WriteFlashPage(1029, page.data()), zrNoError); }),
            16u);
  ASSERT_EQ(transport_.packetsSent.size(), 1u);
  EXPECT_EQ(transport_.dataBegun, 0) << "a write asks for no data";

  std::vector<uint8_t> block(kBlockBytes, 0xEE);
  transport_.dataOutcomes = {Outcome::Good({7, 8, 9})};
  EXPECT_EQ(transport_.ReadFlashPage(1024, block.data()), zrNoError);
  EXPECT_EQ(block[0], 7);
  EXPECT_EQ(block[2], 9);
  EXPECT_EQ(block[kBlockBytes - 1], 0);

  // One byte missing out of 32768 is enough to fail a flash read, unlike the answer to an FPGA
  // poll.
  transport_.dataOutcomes = {Outcome::Short(1)};
  EXPECT_EQ(transport_.ReadFlashPage(1056, block.data()), zrConnectionLostErr);
  transport_.commandOutcomes = {Outcome::TimedOut()};
  EXPECT_EQ(transport_.ReadFlashPage(1088, block.data()), zrConnectionLostErr);
  EXPECT_EQ(transport_.dataBegun, 2) << "no data is asked for when the read command is lost";
  // The script is empty again, so this packet itself goes out well; the error comes from the two
  // failed reads before it.
  EXPECT_EQ(transport_.WriteFlashPage(1029, page.data()), zrConnectionLostErr)
      << "a write reports the sticky status";
}

TEST_F(ProtocolTest, BootVersionRetriesOnceAndIsWrittenOnlyWhenRead) {
  uint32_t version = 0;
  // The first read fails and the second delivers 03 00 00 01, lowest byte first, which makes
  // 0x01000003. The number is written although the call returns an error, so the return value does
  // not tell whether it was read.
  transport_.dataOutcomes = {Outcome::TimedOut(), Outcome::Good({0x03, 0x00, 0x00, 0x01})};
  EXPECT_EQ(transport_.GetBootVersionNumber(version), zrConnectionLostErr)
      << "the first read already set the status";
  EXPECT_EQ(version, 0x01000003u);

  transport_.dataOutcomes = {Outcome::TimedOut(), Outcome::TimedOut()};
  version = 42;
  EXPECT_EQ(transport_.GetBootVersionNumber(version), zrConnectionLostErr);
  EXPECT_EQ(version, 42u);
  EXPECT_EQ(transport_.dataFinished, 4);
}

TEST_F(ProtocolTest, AuxBlockIsCopiedOnlyFromAGoodTransfer) {
  AuxData aux;
  std::memset(&aux, 0xAB, sizeof aux);
  const auto untouched = [&] {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&aux);
    return std::all_of(bytes, bytes + sizeof aux, [](uint8_t b) { return b == 0xAB; });
  };

  transport_.dataOutcomes = {Outcome::TimedOut()};
  EXPECT_FALSE(transport_.GetAuxData(&aux));
  EXPECT_TRUE(untouched());
  EXPECT_EQ(transport_.TransferStatus(), zrConnectionLostErr);

  // GetAuxData begins the data transfer before it sends the list, so a lost command leaves a
  // transfer in flight. It has to be finished anyway, or the next one would begin on top of it.
  transport_.commandOutcomes = {Outcome::TimedOut()};
  EXPECT_FALSE(transport_.GetAuxData(&aux));
  EXPECT_TRUE(untouched());
  EXPECT_EQ(transport_.dataFinished, transport_.dataBegun)
      << "the data transfer begun before a lost list is still finished";

  transport_.dataOutcomes = {Outcome::Good({0x34, 0x58, 0x55, 0x31})};
  EXPECT_TRUE(transport_.GetAuxData(&aux));
  EXPECT_EQ(aux.magic, aux::kMagic);
  EXPECT_EQ(transport_.dataBegun, 3);
}

TEST_F(ProtocolTest, WidebandIQFailsOnABadTransferAndLeavesTheBufferAlone) {
  constexpr int kLen = 163840;
  CommandList list;
  std::vector<uint8_t> dst(kLen, 0xCD);

  // The outcome moves 163840 - 8192 = 155648 bytes. A partial block counts as lost whole: the
  // buffer keeps its first 0xCD, where a copy would have left 0.
  transport_.dataOutcomes = {Outcome::Short(8192)};
  EXPECT_FALSE(transport_.GetWidebandIQ(list, dst.data(), kLen));
  EXPECT_EQ(dst[0], 0xCD);
  EXPECT_EQ(transport_.TransferStatus(), zrConnectionLostErr);

  transport_.dataOutcomes = {Outcome::Good({1, 2})};
  EXPECT_TRUE(transport_.GetWidebandIQ(list, dst.data(), kLen));
  EXPECT_EQ(dst[1], 2);
  EXPECT_EQ(dst[kLen - 1], 0);
}

}  // namespace

}  // namespace zr_test
