// The network configuration export end to end: its packet reaches the
// simulated units byte for byte, and a packet that cannot be sent is reported.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "sim/zr/udp_unit.h"
#include "instrument/base/system_time.h"
#include "zr/core/zr_api.h"
#include "zr/tests/transport/net_test_support.h"
#include "instrument/tests/support/scoped_fake_clock.h"

namespace zr_test {

namespace {

class NetworkExportsTest : public NetTest {
 protected:
  const instrument_test::ScopedFakeClock clock_{1'700'000'000'000'000'000ull, 1000};
};

TEST_F(NetworkExportsTest, BroadcastNetworkConfigGivesEveryUnitItsAddress) {
  sim::zr::UdpUnitOptions options;
  options.listenForServicePackets = true;
  sim::zr::UdpUnit unit(options);

  const uint64_t before = instrument::GetSystemTicks();
  ASSERT_EQ(zrBroadcastNetworkConfig(kHostIP, "10.1.2.3", 5000, zrTrue), zrNoError);
  // The unit takes its time to move to the new address.
  EXPECT_EQ(instrument::GetSystemTicks() - before, 3000u);
  for (int i = 0; i < 200 && !unit.Configuration(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::vector<uint8_t> expected(2048, 0);
  const uint8_t head[] = {0, 0, 'R', 'X', 'E', 'Q', 0x00, 0x01, 0x0A, 0x01, 0x02, 0x03, 0x13, 0x88, 0x13, 0x88};
  std::copy(std::begin(head), std::end(head), expected.begin());
  EXPECT_EQ(unit.ServicePackets(), std::vector<std::vector<uint8_t>>{expected});

  EXPECT_EQ(zrBroadcastNetworkConfig(kHostIP, "10.1.2.300", 5000, zrFalse), zrNetworkErr);
  EXPECT_EQ(zrBroadcastNetworkConfig("192.0.2.1", "10.1.2.3", 5000, zrFalse), zrNetworkErr);
  EXPECT_EQ(LoggedErrors().size(), 2u);
}

}  // namespace

}  // namespace zr_test
