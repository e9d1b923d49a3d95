// The sweep engines' transfer scheduling against a scripted transport that
// checks the slot contract (a slot's transfer is finished before it is begun
// again; data transfers posted before the packets that fill them; at most 10
// data transfers and the engine's command depth in flight; whole 32 KiB
// transfers within the engine's size), and the hand-out of each transfer's blocks to the queued
// sweeps.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "zr/core/model/blocks.h"
#include "zr/core/transport/command_list.h"
#include "instrument/engines/sweep/command_queue.h"
#include "instrument/engines/sweep/sweep_transfer_loop.h"
#include "instrument/engines/sweep/sweep_xfer_info.h"
#include "instrument/rings/threaded_deque.h"

namespace zr_test {

using namespace zr;

namespace {


struct Result {
  bool timedOut = false;
  int32_t requested = 0;
  int32_t transferred = 0;
  uint8_t* data = nullptr;
};

// Completes every transfer at once; data blocks carry their running number
// in their first word. Runs on the loop's thread only.
class ScriptedTransport {
 public:
  explicit ScriptedTransport(const instrument::SweepTransferLimits& limits)
      : maxUnits_(limits.maxUnitsPerTransfer), maxCommands_(limits.maxCommandsInFlight) {}

  void BeginCommandXfer(int slot, const uint8_t* packet) {
    ASSERT_FALSE(commandBusy_[slot]) << "command slot " << slot << " begun twice";
    commandBusy_[slot] = true;
    ++commandsInFlight_;
    EXPECT_LE(commandsInFlight_, maxCommands_);
    uint32_t units = 0;
    std::memcpy(&units, packet, sizeof units);
    // Blocks asked for and not yet covered by a transfer stay below one
    // 32 KiB chunk: the transfer thread posts data before the packets.
    if (units > 0) {
      EXPECT_LT(commandUnits_, dataUnits_ + 4) << "packet sent ahead of its data transfer";
    }
    commandUnits_ += units;
  }
  Result FinishCommandXfer(int slot) {
    EXPECT_TRUE(commandBusy_[slot]);
    commandBusy_[slot] = false;
    --commandsInFlight_;
    return {false, 2048, 2048, nullptr};
  }
  void BeginDataXfer(int slot, int len, int /*timeoutMs*/) {
    ASSERT_FALSE(dataBusy_[slot]) << "data slot " << slot << " begun twice";
    EXPECT_EQ(len % (4 * kUnitBlockBytes), 0);
    EXPECT_GT(len, 0);
    EXPECT_LE(len, maxUnits_ * kUnitBlockBytes);
    dataBusy_[slot] = true;
    ++dataInFlight_;
    EXPECT_LE(dataInFlight_, 10);
    const auto units = static_cast<int>(len / kUnitBlockBytes);
    auto& buffer = buffers_[slot];
    buffer.assign(static_cast<size_t>(len), 0);
    for (int u = 0; u < units; ++u) {
      const uint32_t number = static_cast<uint32_t>(dataUnits_ + u);
      std::memcpy(buffer.data() + static_cast<size_t>(u) * kUnitBlockBytes, &number, sizeof number);
    }
    dataUnits_ += units;
    requested_[slot] = len;
  }
  Result FinishDataXfer(int slot) {
    EXPECT_TRUE(dataBusy_[slot]);
    dataBusy_[slot] = false;
    --dataInFlight_;
    return {false, requested_[slot], requested_[slot], buffers_[slot].data()};
  }

  bool Idle() const { return commandsInFlight_ == 0 && dataInFlight_ == 0; }
  int64_t DataUnits() const { return dataUnits_; }

 private:
  const int maxUnits_;
  const int maxCommands_;
  std::array<bool, 32> commandBusy_{};
  std::array<bool, 32> dataBusy_{};
  std::array<std::vector<uint8_t>, 32> buffers_;
  std::array<int, 32> requested_{};
  int commandsInFlight_ = 0;
  int dataInFlight_ = 0;
  int64_t commandUnits_ = 0;
  int64_t dataUnits_ = 0;
};

// A command list stand-in whose packets state their own unit counts in
// their first word, so the transport can check the order it sees them in.
struct Packets {
  std::vector<std::array<uint8_t, 2048>> bytes;
  std::vector<uint32_t> data, aux;

  void Add(uint32_t dataUnits, uint32_t auxUnits) {
    bytes.emplace_back();
    const uint32_t units = dataUnits + auxUnits;
    std::memcpy(bytes.back().data(), &units, sizeof units);
    data.push_back(dataUnits);
    aux.push_back(auxUnits);
  }
  int GetCommandCount() const { return static_cast<int>(bytes.size()); }
  const uint8_t* GetCommandPtr(int i) const { return bytes[static_cast<size_t>(i)].data(); }
  uint32_t GetXferCount(int i) const { return data[static_cast<size_t>(i)]; }
  uint32_t GetAuxPacketCount(int i) const { return aux[static_cast<size_t>(i)]; }
  uint32_t Total() const {
    uint32_t t = 0;
    for (size_t i = 0; i < data.size(); ++i) t += data[i] + aux[i];
    return t;
  }
};

// Counts the blocks handed on and checks they arrive in order.
class CountingSink {
 public:
  void OnTransfer(const uint8_t* data, int requested, int transferred) {
    EXPECT_EQ(requested, transferred);
    for (int u = 0; u < requested / kUnitBlockBytes; ++u) {
      uint32_t number = 0;
      std::memcpy(&number, data + static_cast<size_t>(u) * kUnitBlockBytes, sizeof number);
      EXPECT_EQ(number, next_);
      ++next_;
    }
    std::lock_guard lock(mutex_);
    received_ = next_;
    changed_.notify_all();
  }
  void WaitFor(uint32_t units) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return received_ >= units; });
  }

 private:
  uint32_t next_ = 0;  // loop thread
  std::mutex mutex_;
  std::condition_variable changed_;
  uint32_t received_ = 0;
};

struct LoopCase {
  const char* name;
  instrument::SweepTransferLimits limits;
  std::vector<std::pair<uint32_t, uint32_t>> packets;  // data, aux per packet of one sweep
  int sweeps;
};

class TransferLoop : public ::testing::TestWithParam<LoopCase> {};

TEST_P(TransferLoop, DeliversEveryBlockInOrderWithinTheSlotRules) {
  const LoopCase& c = GetParam();
  Packets list;
  for (auto [data, aux] : c.packets) list.Add(data, aux);
  ASSERT_EQ(list.Total() % 4, 0u);

  ScriptedTransport transport(c.limits);
  instrument::CommandQueue queue;
  CountingSink sink;
  instrument::SweepTransferLoop<ScriptedTransport, CountingSink> loop(transport, queue, c.limits, sink);
  std::thread thread([&] { loop.Run(); });
  for (int s = 0; s < c.sweeps; ++s) {
    queue.AddToQueue(list);
    loop.Wake();
  }
  sink.WaitFor(list.Total() * static_cast<uint32_t>(c.sweeps));
  loop.RequestStop();
  thread.join();
  EXPECT_TRUE(transport.Idle());
  EXPECT_EQ(transport.DataUnits(), int64_t{list.Total()} * c.sweeps);
}

std::vector<std::pair<uint32_t, uint32_t>> Repeat(int n, uint32_t data, uint32_t aux) {
  return std::vector<std::pair<uint32_t, uint32_t>>(static_cast<size_t>(n), {data, aux});
}

std::vector<std::pair<uint32_t, uint32_t>> Mixed() {
  // Packets of front-end words only (no blocks) between fetching ones, and a
  // fetch run longer than one transfer.
  return {{0, 0}, {5, 0}, {0, 0}, {0, 0}, {300, 0}, {7, 0}, {0, 0}, {0, 4}};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransferLoop,
    ::testing::Values(
        LoopCase{"ManySmallPackets", {128, false}, [] {
                   auto p = Repeat(40, 1, 0);
                   p.push_back({0, 4});
                   return p;
                 }(), 3},
        LoopCase{"MixedPackets", {128, false}, Mixed(), 16},
        LoopCase{"FastSweepPackets", {32, true}, [] {
                   auto p = Repeat(30, 12, 0);
                   p.push_back({2, 2});
                   return p;
                 }(), 16},
        // The narrow sweep's depth of 4 commands, also with more packets of
        // front-end words in a row than the depth holds.
        LoopCase{"FourCommandsDeep", {.maxCommandsInFlight = 4}, Mixed(), 16},
        LoopCase{"FourCommandsDeepAfterWordsOnly", {.maxCommandsInFlight = 4}, [] {
                   auto p = Repeat(6, 0, 0);
                   p.push_back({1, 0});
                   p.insert(p.end(), 5, {0, 0});
                   p.push_back({130, 1});
                   return p;
                 }(), 4}),
    [](const auto& info) { return std::string(info.param.name); });

struct Call {
  bool aux;
  int32_t pos;
  uint32_t count;
  bool first = false;
  bool last = false;
  bool operator==(const Call&) const = default;
};

struct RecordingSink {
  std::vector<Call> calls;
  void OnData(int32_t pos, const uint8_t*, uint32_t count) { calls.push_back({false, pos, count}); }
  void OnAux(int32_t pos, const uint8_t*, uint32_t count, bool first, bool last) {
    calls.push_back({true, pos, count, first, last});
  }
};

// Transfers cut across sweeps and across their data and aux blocks: each
// sweep gets its own blocks, its first aux block is marked, and it leaves the
// queue with its last one.
TEST(SweepAccounting, SplitsTransfersAtSweepBoundaries) {
  instrument::ThreadedDeque<instrument::SweepXferInfo> queue;
  queue.push_back({3, 5, 3, 0});
  queue.push_back({7, 2, 2, 0});
  std::vector<uint8_t> bytes(12 * kUnitBlockBytes + 100);
  RecordingSink sink;
  instrument::DistributeSweepTransfer(queue, bytes.data(), 4 * kUnitBlockBytes, sink);
  instrument::DistributeSweepTransfer(queue, bytes.data(), 8 * kUnitBlockBytes + 100, sink);
  const std::vector<Call> expected = {{false, 3, 4},        {false, 3, 1},       {true, 3, 3, true, true},
                                      {false, 7, 2},        {true, 7, 2, true, true}};
  EXPECT_EQ(sink.calls, expected);
  EXPECT_TRUE(queue.empty());
  // Blocks with no sweep queued belong to nobody.
  instrument::DistributeSweepTransfer(queue, bytes.data(), 4 * kUnitBlockBytes, sink);
  EXPECT_EQ(sink.calls.size(), expected.size());
}

TEST(SweepAccounting, AuxBlocksSplitOverTransfers) {
  instrument::ThreadedDeque<instrument::SweepXferInfo> queue;
  queue.push_back({0, 1, 3, 0});
  std::vector<uint8_t> bytes(4 * kUnitBlockBytes);
  RecordingSink sink;
  instrument::DistributeSweepTransfer(queue, bytes.data(), 2 * kUnitBlockBytes, sink);
  instrument::DistributeSweepTransfer(queue, bytes.data(), 2 * kUnitBlockBytes, sink);
  const std::vector<Call> expected = {{false, 0, 1}, {true, 0, 1, true, false}, {true, 0, 2, false, true}};
  EXPECT_EQ(sink.calls, expected);
}

}  // namespace

}  // namespace zr_test
