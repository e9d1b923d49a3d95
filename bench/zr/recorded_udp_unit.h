#pragma once

// The data datagrams a simulated networked unit sends for one transfer,
// recorded once and then sent again from the unit's own address and port, so
// that the link benchmark queues a whole transfer at the host before it times
// the receive. A real unit's datagrams arrive by the network card's DMA at no
// cost to the host; the simulated unit would form and send each one on the
// benchmark's core while the host waits for it, and every datagram would then
// wake the host's receive once.
//
// Recording: the unit answers a dummy-data fetch of one transfer, at a pace
// the recording socket keeps up with; the unit then goes, and its address and
// port are taken over. Replaying: the host's command packets are read and
// dropped, and the recorded datagrams leave again in order, their counters
// continuing from the last one sent, as the unit's would.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/zr/udp_unit.h"
#include "zr/core/transport/command_list.h"
#include "zr/core/transport/udp_device.h"

class RecordedUdpUnit {
 public:
  static constexpr const char* kHostAddress = "127.0.0.1";
  static constexpr const char* kUnitAddress = "127.0.0.2";

  // Records the datagrams of one fetch of `transferBytes` in the sizes that
  // `fragmented` selects. Valid() tells whether all of it worked.
  RecordedUdpUnit(bool fragmented, int transferBytes) {
    const zr::UDPXferSizes sizes = fragmented ? zr::kUDPFragmentedSizes : zr::kUDPUnfragmentedSizes;
    datagramBytes_ = sizes.datagramBytes;
    datagrams_ = transferBytes / sizes.payloadBytes;
    recorded_.resize(static_cast<size_t>(datagrams_) * static_cast<size_t>(datagramBytes_));
    valid_ = Record(fragmented, transferBytes) && TakeOverUnitAddress();
  }
  ~RecordedUdpUnit() {
    if (socket_ >= 0) ::close(socket_);
  }
  RecordedUdpUnit(const RecordedUdpUnit&) = delete;
  RecordedUdpUnit& operator=(const RecordedUdpUnit&) = delete;

  bool Valid() const { return valid_; }
  uint16_t Port() const { return port_; }

  // Drops the host's command packets and sends one transfer's datagrams; true
  // when every one left whole.
  bool SendTransfer() {
    uint8_t command[zr::kUDPCommandPacketBytes];
    while (::recv(socket_, command, sizeof command, MSG_DONTWAIT) > 0) {
    }
    bool whole = true;
    for (int i = 0; i < datagrams_; ++i) {
      uint8_t* datagram = recorded_.data() + static_cast<size_t>(i) * static_cast<size_t>(datagramBytes_);
      datagram[0] = static_cast<uint8_t>(counter_);
      datagram[1] = static_cast<uint8_t>(counter_ >> 8);
      ++counter_;
      whole &= ::send(socket_, datagram, static_cast<size_t>(datagramBytes_), 0) == datagramBytes_;
    }
    return whole;
  }

 private:
  static sockaddr_in At(const char* address, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, address, &a.sin_addr);
    return a;
  }

  bool Record(bool fragmented, int transferBytes) {
    sim::zr::UdpUnitOptions options;
    options.address = kUnitAddress;
    // Slow enough for the default receive buffer of the recording socket.
    options.paceBytesPerSecond = 100e6;
    auto unit = std::make_unique<sim::zr::UdpUnit>(options);
    port_ = unit->Port();

    const int recorder = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (recorder < 0) return false;
    const timeval timeout{2, 0};
    // Room for the whole transfer where the system allows it: on a loaded
    // machine the recording thread may not run for longer than the default
    // buffer lasts at the unit's pace. Without it, the pace alone must do.
    const int buffer = 2 * transferBytes;
    (void)::setsockopt(recorder, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    const sockaddr_in host = At(kHostAddress, 0);
    const sockaddr_in unitAt = At(kUnitAddress, port_);
    bool recorded = ::setsockopt(recorder, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) == 0 &&
                    ::bind(recorder, reinterpret_cast<const sockaddr*>(&host), sizeof host) == 0 &&
                    ::connect(recorder, reinterpret_cast<const sockaddr*>(&unitAt), sizeof unitAt) == 0;
    zr::CommandList commands;
    commands.AddSetUDPFragmentation(fragmented);
    commands.AddFetchUDPDummyData(transferBytes / zr::kUDPUnfragmentedSizes.payloadBytes);
    for (int i = 0; recorded && i < commands.GetCommandCount(); ++i) {
      recorded = ::send(recorder, commands.GetCommandPtr(i), zr::kUDPCommandPacketBytes, 0) == zr::kUDPCommandPacketBytes;
    }
    for (int i = 0; recorded && i < datagrams_; ++i) {
      uint8_t* datagram = recorded_.data() + static_cast<size_t>(i) * static_cast<size_t>(datagramBytes_);
      recorded = ::recv(recorder, datagram, static_cast<size_t>(datagramBytes_), 0) == datagramBytes_;
    }
    ::close(recorder);
    return recorded;
  }

  // The unit's socket closes with it; its address and port become ours.
  bool TakeOverUnitAddress() {
    socket_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in unitAt = At(kUnitAddress, port_);
    const sockaddr_in host = At(kHostAddress, port_);
    return socket_ >= 0 && ::bind(socket_, reinterpret_cast<const sockaddr*>(&unitAt), sizeof unitAt) == 0 &&
           ::connect(socket_, reinterpret_cast<const sockaddr*>(&host), sizeof host) == 0;
  }

  int datagramBytes_ = 0;
  int datagrams_ = 0;
  std::vector<uint8_t> recorded_;
  uint16_t port_ = 0;
  int socket_ = -1;
  uint16_t counter_ = 0;
  bool valid_ = false;
};
