// Whole networked units over loopback UDP, driven by raw host sockets as the
// library's transport would drive them: command datagrams in, data datagrams
// with their counter out, both payload sizes, and service packets sent to one
// unit or broadcast to all.

#include "sim/zr/udp_unit.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "sim/common/tests/command_packets.h"
#include "sim/zr/aux_block.h"

namespace sim::zr::testing {
using namespace sim::testing;  // the hand-built packets every simulated unit is tested with
namespace {

constexpr std::uint32_t kFetchAux = Word(0x24, 0, 0);

// A host's UDP socket on 127.0.0.1, with a 2 s receive time-out.
class HostSocket {
 public:
  explicit HostSocket(std::uint16_t port, bool broadcast = false) : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
    const timeval timeout{2, 0};
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    if (broadcast) ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
    const sockaddr_in a = Address("127.0.0.1", port);
    bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) == 0;
  }
  ~HostSocket() { ::close(fd_); }

  bool Bound() const { return bound_; }

  bool SendTo(const char* address, std::uint16_t port, std::span<const std::uint8_t> bytes) {
    const sockaddr_in to = Address(address, port);
    return ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) ==
           static_cast<ssize_t>(bytes.size());
  }

  // One datagram; empty after the time-out.
  std::vector<std::uint8_t> Receive() {
    std::vector<std::uint8_t> datagram(65536);
    const ssize_t n = ::recv(fd_, datagram.data(), datagram.size(), 0);
    datagram.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return datagram;
  }

 private:
  static sockaddr_in Address(const char* text, std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, text, &a.sin_addr);
    return a;
  }

  int fd_;
  bool bound_ = false;
};

std::uint16_t CounterOf(std::span<const std::uint8_t> datagram) { return U16At(datagram, 0); }

// Waits (bounded) until `done` holds: service packets are not answered, so the
// unit's record is the only sign that one arrived.
template <typename Done>
bool Eventually(Done done) {
  for (int i = 0; i < 200 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

TEST(UdpUnitTest, AnswersCommandsWithCountedDatagramsOfEitherSize) {
  UdpUnitOptions options;
  options.model = NetworkModel::kZR90C;
  options.serial = 12345678;
  options.firstCounter = 65535;
  UdpUnit unit(options);
  HostSocket host(unit.Port());
  ASSERT_TRUE(host.Bound());

  ASSERT_TRUE(host.SendTo("127.0.0.2", unit.Port(), Packet({kFetchAux, kFetchAux})));
  for (std::uint16_t counter : {65535, 0}) {
    const std::vector<std::uint8_t> datagram = host.Receive();
    ASSERT_EQ(datagram.size(), 8 + 8192u);
    EXPECT_EQ(CounterOf(datagram), counter);
    EXPECT_EQ(U32At(datagram, 8), kAuxMagic);
    EXPECT_EQ(U32At(datagram, 8 + 52), 0x80BC614Eu);
  }

  // Fragmentation on: four blocks leave in one datagram, the counter runs on.
  ASSERT_TRUE(host.SendTo("127.0.0.2", unit.Port(), Packet({Word(0x04, 1, 0x001), 1, kFetchAux, kFetchAux})));
  ASSERT_TRUE(host.SendTo("127.0.0.2", unit.Port(), Packet({kFetchAux, kFetchAux})));
  const std::vector<std::uint8_t> datagram = host.Receive();
  ASSERT_EQ(datagram.size(), 8 + 32768u);
  EXPECT_EQ(CounterOf(datagram), 1);
  EXPECT_TRUE(unit.Fragmented());
  EXPECT_EQ(unit.CommandPackets(), 3u);
  EXPECT_EQ(unit.Analyzer().UnhandledWords(), 0u);

  // A datagram that is not a whole command packet is not run.
  ASSERT_TRUE(host.SendTo("127.0.0.2", unit.Port(), std::vector<std::uint8_t>(2047, 0)));
  ASSERT_TRUE(host.SendTo("127.0.0.2", unit.Port(), Packet({kFetchAux, kFetchAux, kFetchAux, kFetchAux})));
  EXPECT_EQ(CounterOf(host.Receive()), 2);
  EXPECT_EQ(unit.CommandPackets(), 4u);
}

// The service packets' bytes, written here from the layout.
std::vector<std::uint8_t> ServicePacket(std::uint16_t command, std::vector<std::uint8_t> tail = {}) {
  std::vector<std::uint8_t> packet(2048, 0);
  const std::uint8_t head[] = {0, 0, 'R', 'X', 'E', 'Q', static_cast<std::uint8_t>(command >> 8),
                               static_cast<std::uint8_t>(command)};
  std::copy(std::begin(head), std::end(head), packet.begin());
  std::copy(tail.begin(), tail.end(), packet.begin() + 8);
  return packet;
}

TEST(UdpUnitTest, ServicePacketsReachOneUnitOrEveryUnit) {
  UdpUnitOptions first;
  first.listenForServicePackets = true;
  UdpUnitOptions second = first;
  second.address = "127.0.0.3";
  UdpUnit a(first);
  UdpUnit b(second);
  HostSocket host(kServicePort, true);
  ASSERT_TRUE(host.Bound());

  const std::vector<std::uint8_t> config = ServicePacket(1, {10, 1, 2, 3, 0x13, 0x89, 0x13, 0x88});
  ASSERT_TRUE(host.SendTo("255.255.255.255", kServicePort, config));
  for (UdpUnit* unit : {&a, &b}) {
    ASSERT_TRUE(Eventually([&] { return unit->Configuration().has_value(); }));
    EXPECT_EQ(unit->ServicePackets(), std::vector<std::vector<std::uint8_t>>{config});
    EXPECT_EQ(unit->Configuration()->command, ServiceCommand::kConfigNonVolatile);
    EXPECT_EQ(unit->Configuration()->address, 0x0A010203u);
    EXPECT_EQ(unit->Configuration()->secondPort, 5001);
    EXPECT_EQ(unit->Configuration()->firstPort, 5000);
  }

  ASSERT_TRUE(host.SendTo("127.0.0.3", kServicePort, ServicePacket(2)));
  ASSERT_TRUE(Eventually([&] { return b.Restarts() == 1; }));
  EXPECT_EQ(a.Restarts(), 0);

  // Without its magic a packet is kept but not acted on.
  std::vector<std::uint8_t> foreign = ServicePacket(2);
  foreign[2] = 'Z';
  ASSERT_TRUE(host.SendTo("127.0.0.2", kServicePort, foreign));
  ASSERT_TRUE(Eventually([&] { return a.ServicePackets().size() == 2; }));
  EXPECT_EQ(a.Restarts(), 0);
}

}  // namespace
}  // namespace sim::zr::testing
