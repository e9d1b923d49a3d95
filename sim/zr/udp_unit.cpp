/*
 * Plays a networked unit on loopback sockets, with one thread that polls for commands, service
 * packets and the stop request. A command goes from Serve through TakeCommand into the run
 * program, whose stream bytes the sender frames and returns through SendDatagram to the host that
 * asked. Service packets are recorded and then acted on by TakeServicePacket. The thread holds the
 * mutex while it handles a packet, and the public queries take the same mutex, so they see the
 * state between packets, not in the middle of one.
 */
#include "sim/zr/udp_unit.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <utility>

#include "platform/assert/always_assert.h"
#include "sim/zr/calibration_fixture.h"
#include "sim/zr/usb_unit.h"

namespace sim::zr {
namespace {

constexpr const char* kUdpUnitSource = "sim_zr_udp_unit";

constexpr std::size_t kCommandPacketBytes = 2048;
constexpr std::size_t kFragmentedPayloadBytes = 32768;
constexpr std::size_t kPayloadBytes = 8192;

// The fixture images differ by family only; the USB model names the family.
Model FixtureModel(NetworkModel model) { return model == NetworkModel::kZR90C ? Model::kZR90B : Model::kZR80A; }

// 8 MiB for a ZR90C, 4 MiB for a ZR80C; the constructor insists on exactly this size.
std::size_t NetworkCalibrationImageBytes(NetworkModel model) {
  return model == NetworkModel::kZR90C ? 8u << 20 : 4u << 20;
}

sockaddr_in SocketAddress(const std::string& address, std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  ALWAYS_ASSERT(kUdpUnitSource, inet_pton(AF_INET, address.c_str(), &a.sin_addr) == 1);
  return a;
}

bool IsLoopback(const sockaddr_in& a) { return (ntohl(a.sin_addr.s_addr) >> 24) == 127; }

// Any failure ends in an assertion, so a returned descriptor is open and bound, and the caller
// must close it.
int BoundSocket(const sockaddr_in& at, bool reuseAddress) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  ALWAYS_ASSERT(kUdpUnitSource, fd >= 0);
  const int on = 1;
  if (reuseAddress) ALWAYS_ASSERT(kUdpUnitSource, ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) == 0);
  ALWAYS_ASSERT(kUdpUnitSource, ::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof(at)) == 0);
  return fd;
}

void CloseIfOpen(int fd) {
  if (fd >= 0) ::close(fd);
}

NetworkedIdentity IdentityOf(const UdpUnitOptions& options) {
  return {options.model == NetworkModel::kZR90C, options.serial, options.firmware};
}

}  // namespace

// The program keeps references to the instrument and the flash, so both are declared, and thus
// constructed, before it. The sender's callback captures this, which is one reason the class
// cannot be copied.
UdpUnit::UdpUnit(UdpUnitOptions options)
    : address_(options.address),
      instrument_({options.model == NetworkModel::kZR90C, options.firmware, options.sensors, true}),
      program_(instrument_, flash_, IdentityOf(options), options.commandLoopRunning),
      sender_(options.firstCounter, [this](std::span<const std::uint8_t> d) { SendDatagram(d); }),
      paceBytesPerSecond_(options.paceBytesPerSecond) {
  // options was taken by value, so the default image can be filled in here without touching the
  // caller's copy.
  if (options.calibrationImage.empty()) {
    options.calibrationImage = FixtureCalibrationImage(FixtureModel(options.model), options.serial);
  }
  ALWAYS_ASSERT(kUdpUnitSource, options.calibrationImage.size() == NetworkCalibrationImageBytes(options.model));
  flash_.Load(kCalibrationFlashOffset, options.calibrationImage);

  const sockaddr_in data = SocketAddress(address_, options.port);
  ALWAYS_ASSERT(kUdpUnitSource, IsLoopback(data));
  // Bound without address reuse, so two units given the same address and port fail here instead of
  // sharing traffic.
  dataSocket_ = BoundSocket(data, false);
  sockaddr_in bound{};
  socklen_t length = sizeof(bound);
  ::getsockname(dataSocket_, reinterpret_cast<sockaddr*>(&bound), &length);
  // With port 0 in the options the system has picked one by now; this is the number the host
  // needs.
  port_ = ntohs(bound.sin_port);

  if (options.listenForServicePackets) {
    serviceSocket_ = BoundSocket(SocketAddress(address_, kServicePort), false);
    // Every listening unit takes a broadcast, so they share this address.
    broadcastSocket_ = BoundSocket(SocketAddress("255.255.255.255", kServicePort), true);
  }
  wake_ = ::eventfd(0, 0);
  ALWAYS_ASSERT(kUdpUnitSource, wake_ >= 0);
  // Started last: Serve reads the descriptors without the lock, so they must all be set before it
  // runs.
  thread_ = std::thread([this] { Serve(); });
}

// The order matters: wake the thread, wait for it to leave Serve, and only then close the
// descriptors it polls.
UdpUnit::~UdpUnit() {
  const std::uint64_t stop = 1;
  ALWAYS_ASSERT(kUdpUnitSource, ::write(wake_, &stop, sizeof(stop)) == sizeof(stop));
  thread_.join();
  for (int fd : {dataSocket_, serviceSocket_, broadcastSocket_, wake_}) CloseIfOpen(fd);
}

void UdpUnit::Serve() {
  // One byte more than a command: a longer datagram must not pass as one.
  std::vector<std::uint8_t> datagram(kCommandPacketBytes + 1);
  // The order is relied on below: index 0 is the stop request, 1 the data socket, 2 and 3 the
  // service sockets.
  std::array<pollfd, 4> watched{{{wake_, POLLIN, 0},
                                 {dataSocket_, POLLIN, 0},
                                 {serviceSocket_, POLLIN, 0},
                                 {broadcastSocket_, POLLIN, 0}}};
  for (;;) {
    // Negative descriptors (no service sockets) are skipped by poll.
    if (::poll(watched.data(), watched.size(), -1) < 0) continue;
    // The stop request goes before waiting packets, which are then left unread. The eventfd is
    // never read, so it stays ready.
    if (watched[0].revents != 0) return;
    if (watched[1].revents != 0) {
      sockaddr_in from{};
      socklen_t length = sizeof(from);
      const ssize_t n = ::recvfrom(dataSocket_, datagram.data(), datagram.size(), 0,
                                   reinterpret_cast<sockaddr*>(&from), &length);
      // A 3000-byte datagram is cut to the 2049-byte buffer, so n is 2049 and it is ignored.
      // Senders outside loopback are ignored too.
      if (n == static_cast<ssize_t>(kCommandPacketBytes) && IsLoopback(from)) {
        std::lock_guard lock(mutex_);
        // Set before the command runs, because the answers are sent from within TakeCommand.
        host_ = from;
        TakeCommand(std::span(datagram).first(kCommandPacketBytes));
      }
    }
    for (std::size_t i = 2; i < watched.size(); ++i) {
      if (watched[i].revents == 0) continue;
      const ssize_t n = ::recv(watched[i].fd, datagram.data(), datagram.size(), 0);
      // A failed receive passes on to the next socket, and poll reports again whatever is still
      // waiting.
      if (n < 0) continue;
      std::lock_guard lock(mutex_);
      TakeServicePacket(std::span(datagram).first(static_cast<std::size_t>(n)));
    }
  }
}

void UdpUnit::TakeCommand(std::span<const std::uint8_t> packet) {
  // Counted before the program sees it, so packets ignored during a command loop are included.
  ++commandPackets_;
  stream_.clear();
  program_.Execute(packet, stream_);
  // The mode is read after the packet has run, so a packet that turns fragmentation on already has
  // its own blocks sent that way: two 8192-byte blocks then wait in the sender until two more make
  // up 32768 bytes.
  sender_.Send(stream_, program_.Fragmented() ? kFragmentedPayloadBytes : kPayloadBytes);
}

void UdpUnit::TakeServicePacket(std::span<const std::uint8_t> packet) {
  // Recorded before decoding, so a packet that carries no valid request still shows up in
  // ServicePackets().
  servicePackets_.emplace_back(packet.begin(), packet.end());
  const std::optional<ServiceRequest> request = DecodeServicePacket(packet);
  if (!request) return;
  switch (request->command) {
    case ServiceCommand::kConfigVolatile:
    case ServiceCommand::kConfigNonVolatile:
      // The settings are only stored for Configuration(); the sockets stay bound where they are.
      configuration_ = request;
      return;
    case ServiceCommand::kReset:
      // Instrument, program and sender are reset under one lock, so no command runs against a
      // half-restarted unit. The datagram counter goes on from where it was.
      instrument_.Restart();
      program_.Restart();
      sender_.DiscardPending();
      ++restarts_;
      return;
    case ServiceCommand::kFlushQueue:  // kept in the record only
      return;
  }
}

void UdpUnit::SendDatagram(std::span<const std::uint8_t> datagram) {
  // The sleep happens with the mutex held, so at a low rate the public queries wait until the
  // whole answer is out.
  if (paceBytesPerSecond_ > 0.0) {
    // Each datagram waits for its share of the rate; time the unit spent idle
    // is not saved up for a burst later.
    nextDatagram_ = std::max(nextDatagram_, std::chrono::steady_clock::now());
    std::this_thread::sleep_until(nextDatagram_);
    // At 8200000 bytes per second a datagram of 8200 bytes moves the next slot on by 1 ms.
    nextDatagram_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(static_cast<double>(datagram.size()) / paceBytesPerSecond_));
  }
  // A datagram the host's socket has no room for is lost, as on a real link.
  ::sendto(dataSocket_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&host_),
           sizeof(host_));
}

// The lock keeps a fault from being armed halfway through a command's answer, so after counts from
// the first datagram of a later send.
void UdpUnit::InjectDatagramFault(DatagramFault fault, int after) {
  std::lock_guard lock(mutex_);
  sender_.InjectFault(fault, after);
}

bool UdpUnit::Fragmented() const {
  std::lock_guard lock(mutex_);
  return program_.Fragmented();
}

bool UdpUnit::CommandLoopRunning() const {
  std::lock_guard lock(mutex_);
  return program_.CommandLoopRunning();
}

std::uint64_t UdpUnit::FlashPagesSent() const {
  std::lock_guard lock(mutex_);
  return program_.FlashPagesSent();
}

std::uint64_t UdpUnit::NetworkWordsUnhandled() const {
  std::lock_guard lock(mutex_);
  return program_.UnhandledWords();
}

std::uint64_t UdpUnit::DatagramsFramed() const {
  std::lock_guard lock(mutex_);
  return sender_.DatagramsFramed();
}

std::uint64_t UdpUnit::CommandPackets() const {
  std::lock_guard lock(mutex_);
  return commandPackets_;
}

// Returns a copy, as the unit's thread may append to the record once the lock is released.
std::vector<std::vector<std::uint8_t>> UdpUnit::ServicePackets() const {
  std::lock_guard lock(mutex_);
  return servicePackets_;
}

std::optional<ServiceRequest> UdpUnit::Configuration() const {
  std::lock_guard lock(mutex_);
  return configuration_;
}

int UdpUnit::Restarts() const {
  std::lock_guard lock(mutex_);
  return restarts_;
}

}  // namespace sim::zr
