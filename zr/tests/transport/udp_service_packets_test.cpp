// Service packets: their bytes, and their way over loopback UDP to simulated
// units listening on port 43957 (a broadcast reaches every unit, a reset only
// the unit it is sent to), with the failures the senders log.

#include "zr/core/transport/udp_service_packets.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "sim/zr/udp_unit.h"
#include "zr/core/transport/address_texts.h"
#include "zr/tests/transport/net_test_support.h"

namespace zr_test {

using namespace zr;

namespace {

using Bytes = std::vector<uint8_t>;

// The packets as the units' documentation lays them out.
Bytes Expected(std::initializer_list<uint8_t> head) {
  // The bytes past the head stay zero, so a comparison with the result also covers the unused
  // tail. The head must not be longer than the packet.
  Bytes packet(kUDPServicePacketBytes, 0);
  std::copy(head.begin(), head.end(), packet.begin());
  return packet;
}

const Bytes kConfig10_1_2_3 =
    Expected({0, 0, 'R', 'X', 'E', 'Q', 0x00, 0x01, 0x0A, 0x01, 0x02, 0x03, 0x13, 0x88, 0x13, 0x88});
const Bytes kReset = Expected({0, 0, 'R', 'X', 'E', 'Q', 0x00, 0x02});

TEST(UDPServicePacketsTest, LayOutEachCommand) {
  Bytes packet(kUDPServicePacketBytes, 0);
  ASSERT_TRUE(GetUDPConfigPacket(packet.data(), 5000, "10.1.2.3", 5000, true));
  EXPECT_EQ(packet, kConfig10_1_2_3);

  // Two different ports reveal the order that equal ones hide: the port given after the address
  // (0xABCD) goes first, the leading argument (0x1234) last. The final argument ends up in byte 7,
  // as 1 for true and 0 for false.
  ASSERT_TRUE(GetUDPConfigPacket(packet.data(), 0x1234, "192.168.0.9", 0xABCD, false));
  EXPECT_EQ(Bytes(packet.begin() + 6, packet.begin() + 16),
            (Bytes{0x00, 0x00, 192, 168, 0, 9, 0xAB, 0xCD, 0x12, 0x34}));

  // The filler is not zero, so even a zero written before the address is refused would show.
  Bytes untouched(kUDPServicePacketBytes, 0x55);
  EXPECT_FALSE(GetUDPConfigPacket(untouched.data(), 5000, "10.1.2", 5000, true));
  EXPECT_EQ(untouched, Bytes(kUDPServicePacketBytes, 0x55));

  Bytes reset(kUDPServicePacketBytes, 0);
  ASSERT_TRUE(GetUDPResetPacket(reset.data()));
  EXPECT_EQ(reset, kReset);
  Bytes flush(kUDPServicePacketBytes, 0);
  ASSERT_TRUE(GetUDPFlushQueuePacket(flush.data()));
  EXPECT_EQ(flush, Expected({0, 0, 'R', 'X', 'E', 'Q', 0x00, 0x03}));
}

// Polls every 10 ms for about 2 seconds, as a datagram reaches a unit some time after the send
// returns. The condition is evaluated once more at the end, so it must be harmless to repeat.
template <typename Done>
bool Eventually(Done done) {
  for (int i = 0; i < 200 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

class UDPServiceSendTest : public NetTest {
 protected:
  // Static, so that the member initializers below can call it while the fixture is still being
  // built.
  static sim::zr::UdpUnitOptions Listening(const char* address, int serial) {
    sim::zr::UdpUnitOptions options;
    options.address = address;
    options.serial = serial;
    options.listenForServicePackets = true;
    return options;
  }

  // Both units use the same service port on different loopback addresses. The data folder belongs
  // to the base class, so it exists before either unit is constructed and until both are gone.
  sim::zr::UdpUnit first_{Listening(kUnitIP, 10000001)};
  sim::zr::UdpUnit second_{Listening(kSecondUnitIP, 10000002)};
};

TEST_F(UDPServiceSendTest, ABroadcastConfigurationSetsTheAddressOfEveryUnit) {
  ASSERT_TRUE(SendUDPConfigPacketLinuxSock(kHostIP, 5000, "10.1.2.3", 5000, true));
  for (sim::zr::UdpUnit* unit : {&first_, &second_}) {
    // Has to come first: the configuration is dereferenced below and is empty until the packet has
    // arrived.
    ASSERT_TRUE(Eventually([&] { return unit->Configuration().has_value(); }));
    // Comparing the whole list also rules out a second copy of the broadcast.
    EXPECT_EQ(unit->ServicePackets(), std::vector<Bytes>{kConfig10_1_2_3});
    char text[kIPAddrTextBytes];
    IntToIPAddr(unit->Configuration()->address, text);
    EXPECT_STREQ(text, "10.1.2.3");
  }
  EXPECT_TRUE(LoggedErrors().empty());
}

TEST_F(UDPServiceSendTest, APresetResetsOnlyItsUnit) {
  ASSERT_TRUE(SendUDPPresetPacket(kHostIP, kSecondUnitIP));
  ASSERT_TRUE(Eventually([&] { return second_.Restarts() == 1; }));
  EXPECT_EQ(second_.ServicePackets(), std::vector<Bytes>{kReset});
  // Looked at only once the other unit has restarted, so the packet has already been delivered by
  // then.
  EXPECT_EQ(first_.Restarts(), 0);
}

TEST_F(UDPServiceSendTest, FailuresAreReportedAndLogged) {
  // Nine parts are no IPv4 address, so this fails while the packet is built, before a socket is
  // bound, and the log names that step.
  EXPECT_FALSE(SendUDPConfigPacketLinuxSock(kHostIP, 5000, "10.1.2.3.4.5.6.7.8", 5000, false));
  // A trailing newline is enough to have the address refused; the null host on the next line gives
  // the same log message.
  EXPECT_FALSE(SendUDPPresetPacketLinuxSock(kHostIP, "127.0.0.2\n"));
  EXPECT_FALSE(SendUDPPresetPacketLinuxSock(nullptr, kUnitIP));
  {
    // Another sender holds the service port: a second cannot bind it.
    const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
    // Binds the host address only, so it does not collide with the units, which hold the same port
    // on their own addresses.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(kUDPServicePort);
    inet_pton(AF_INET, kHostIP, &a.sin_addr);
    ASSERT_EQ(::bind(holder, reinterpret_cast<const sockaddr*>(&a), sizeof(a)), 0);
    EXPECT_FALSE(SendUDPPresetPacket(kHostIP, kUnitIP));
    // The address is well formed this time, so the packet gets built and the failure moves on to
    // the bind.
    EXPECT_FALSE(SendUDPConfigPacketLinuxSock(kHostIP, 5000, "10.1.2.3", 5000, false));
    ::close(holder);
  }
  // One line for each of the five failed calls, in call order. The preset call made without the
  // LinuxSock suffix is logged under the name that has it.
  EXPECT_EQ(LoggedErrors(), (std::vector<std::string>{
                                "Error: SendUDPConfigPacketLinuxSock GetUDPConfigPacket failed",
                                "Error: SendUDPPresetPacketLinuxSock invalid IP address",
                                "Error: SendUDPPresetPacketLinuxSock invalid IP address",
                                "Error: SendUDPPresetPacketLinuxSock bind returned -1",
                                "Error: SendUDPConfigPacketLinuxSock bind returned -1",
                            }));
  // Two of the failed presets were addressed to this unit, yet nothing reached it.
  EXPECT_TRUE(first_.ServicePackets().empty());
}

}  // namespace

}  // namespace zr_test
