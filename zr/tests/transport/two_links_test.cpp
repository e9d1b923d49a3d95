// Two networked units streaming at once from two threads, one link with
// 32 KiB datagrams and one with 8 KiB datagrams: each link's sizes are its
// own, so neither stream disturbs the other.

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "sim/zr/udp_unit.h"
#include "zr/core/model/blocks.h"
#include "zr/core/transport/command_list.h"
#include "zr/core/transport/device_interface_networked.h"
#include "zr/tests/transport/net_test_support.h"
#include "instrument/tests/support/scoped_fake_clock.h"

namespace zr_test {

using namespace zr;

namespace {

constexpr int kBlocksPerTransfer = 64;  // 512 KiB
constexpr int kTransfers = 40;

struct Stream {
  int goodTransfers = 0;
  bool inOrder = true;
};

// Fetches dummy blocks through the link's slots and checks that block k of
// the stream holds k in every word.
Stream StreamDummyBlocks(DeviceInterfaceNetworked& link) {
  CommandList fetch;
  fetch.AddFetchUDPDummyData(kBlocksPerTransfer);
  Stream stream;
  uint32_t expected = 0;
  for (int t = 0; t < kTransfers; ++t) {
    const int slot = t % 2;
    link.BeginDataXfer(slot, static_cast<int>(kBlocksPerTransfer * kUnitBlockBytes), 2000);
    if (!link.FullCommandXfer(slot, fetch.GetCommandPtr(0)).Good()) break;
    const instrument::XferResult data = link.FinishDataXfer(slot);
    if (!data.Good()) break;
    ++stream.goodTransfers;
    for (int k = 0; k < kBlocksPerTransfer; ++k, ++expected) {
      uint32_t first = 0;
      uint32_t last = 0;
      std::memcpy(&first, data.data + k * kUnitBlockBytes, 4);
      std::memcpy(&last, data.data + (k + 1) * kUnitBlockBytes - 4, 4);
      stream.inOrder &= first == expected && last == expected;
    }
  }
  return stream;
}

class TwoLinksTest : public NetTest {
 protected:
  const instrument_test::ScopedFakeClock clock_{1'700'000'000'000'000'000ull, 1000};
};

TEST_F(TwoLinksTest, StreamsOfDifferentDatagramSizesDoNotDisturbEachOther) {
  sim::zr::UdpUnitOptions first;
  first.serial = 10000001;
  sim::zr::UdpUnitOptions second;
  second.model = sim::zr::NetworkModel::kZR90C;
  second.serial = 10000002;
  second.address = kSecondUnitIP;
  sim::zr::UdpUnit fragmentedUnit(first);
  sim::zr::UdpUnit plainUnit(second);

  DeviceInterfaceNetworked fragmented;
  DeviceInterfaceNetworked plain;
  ASSERT_EQ(fragmented.Connect(kHostIP, kUnitIP, fragmentedUnit.Port()), zrNoError);
  ASSERT_EQ(plain.Connect(kHostIP, kSecondUnitIP, plainUnit.Port()), zrNoError);
  CommandList on;
  on.AddSetUDPFragmentation(true);
  ASSERT_TRUE(fragmented.SendCommands(on));
  fragmented.SetUDPFragmentation(true);

  Stream a;
  Stream b;
  std::thread ta([&] { a = StreamDummyBlocks(fragmented); });
  std::thread tb([&] { b = StreamDummyBlocks(plain); });
  ta.join();
  tb.join();

  EXPECT_EQ(a.goodTransfers, kTransfers);
  EXPECT_EQ(b.goodTransfers, kTransfers);
  EXPECT_TRUE(a.inOrder);
  EXPECT_TRUE(b.inOrder);
  EXPECT_EQ(fragmented.TransferStatus(), zrNoError);
  EXPECT_EQ(plain.TransferStatus(), zrNoError);
  EXPECT_TRUE(LoggedErrors().empty());
}

}  // namespace

}  // namespace zr_test
