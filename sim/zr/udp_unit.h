#pragma once

// A simulated ZR80C or ZR90C on its Ethernet link, played over loopback UDP:
// the unit owns a socket at its own loopback address (127.0.0.2 unless told
// otherwise) and a port, as the real unit owns its IP address. The host binds
// 127.0.0.1 on the same port and connects to the unit; Linux routes all of
// 127.0.0.0/8 through the loopback device, so nothing leaves the machine.
//
// - Command datagrams (2048 bytes each, from whichever host sent the last one)
//   run on the networked run program (sim/zr/udp_run_program.h) over the
//   transport-free instrument model; other sizes are not commands and are
//   dropped.
// - The stream bytes they make the unit send leave as data datagrams
//   (sim/zr/udp_datagram_sender.h) with the payload size that the
//   fragmentation register selects, with faults on demand.
// - With listenForServicePackets the unit also takes service packets on UDP
//   port 43957 (sim/zr/udp_service_request.h), sent to its own address or
//   broadcast to 255.255.255.255: it keeps every packet, keeps the last network
//   configuration, and restarts on a reset. Several units may listen at once
//   (every one receives a broadcast); a host binds 127.0.0.1:43957 beside them.
//
// The calibration image sits in flash from byte 1 MiB on, as on every zr unit.
//
// Threading: one thread per unit serves its sockets; it is woken and joined by
// the destructor. Every public member may be called from any thread; one
// mutex guards the unit's state (the instrument model guards its own).

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "sim/common/sparse_flash.h"
#include "sim/zr/instrument.h"
#include "sim/zr/udp_datagram_sender.h"
#include "sim/zr/udp_run_program.h"
#include "sim/zr/udp_service_request.h"

namespace sim::zr {

enum class NetworkModel {
  kZR80C,
  kZR90C,
};

struct UdpUnitOptions {
  NetworkModel model = NetworkModel::kZR80C;
  int serial = 10000001;  // 0 .. 99999999
  // A loopback address; give each unit of one test its own.
  std::string address = "127.0.0.2";
  std::uint16_t port = 0;  // 0: a free port the system picks (see Port())
  bool listenForServicePackets = false;
  // Upper bound on the data the unit sends (bytes per second, datagram
  // headers included); 0: as fast as loopback takes it. A burst larger than
  // the host's receive buffer is otherwise lost whenever the host's receiving
  // thread is held up, as on a loaded machine.
  double paceBytesPerSecond = 0.0;
  // The calibration image in flash; empty: the fixture image of the family.
  std::vector<std::uint8_t> calibrationImage;
  std::uint16_t firstCounter = 0;  // counter of the unit's first data datagram
  // The unit still runs the command loop a former host started.
  bool commandLoopRunning = false;
  FirmwareVersion firmware;
  Sensors sensors;
};

class UdpUnit {
 public:
  // Binds the unit's sockets and starts its thread. A socket that cannot be
  // bound (the address or port is taken) stops the test with an assertion.
  explicit UdpUnit(UdpUnitOptions options);
  ~UdpUnit();
  UdpUnit(const UdpUnit&) = delete;
  UdpUnit& operator=(const UdpUnit&) = delete;

  const std::string& Address() const { return address_; }
  std::uint16_t Port() const { return port_; }

  // The measuring state, scene and faults.
  Instrument& Analyzer() { return instrument_; }

  void InjectDatagramFault(DatagramFault fault, int after);

  bool Fragmented() const;
  bool CommandLoopRunning() const;
  std::uint64_t FlashPagesSent() const;
  std::uint64_t NetworkWordsUnhandled() const;
  std::uint64_t DatagramsFramed() const;
  // Command packets that arrived, those run included.
  std::uint64_t CommandPackets() const;

  // Every service packet taken, in order of arrival, byte for byte.
  std::vector<std::vector<std::uint8_t>> ServicePackets() const;
  // The last network configuration taken; none before the first.
  std::optional<ServiceRequest> Configuration() const;
  int Restarts() const;

 private:
  void Serve();
  void TakeCommand(std::span<const std::uint8_t> packet);
  void TakeServicePacket(std::span<const std::uint8_t> packet);
  void SendDatagram(std::span<const std::uint8_t> datagram);

  const std::string address_;
  std::uint16_t port_ = 0;
  int dataSocket_ = -1;
  int serviceSocket_ = -1;    // the unit's address, port 43957
  int broadcastSocket_ = -1;  // 255.255.255.255, port 43957
  int wake_ = -1;             // eventfd: the destructor's stop request

  Instrument instrument_;
  SparseFlash flash_;

  mutable std::mutex mutex_;
  UdpRunProgram program_;         // guarded by mutex_
  DatagramSender sender_;         // guarded by mutex_
  std::vector<std::uint8_t> stream_;  // guarded by mutex_; bytes of one packet
  sockaddr_in host_{};                // guarded by mutex_; sender of the last command
  std::uint64_t commandPackets_ = 0;  // guarded by mutex_
  std::vector<std::vector<std::uint8_t>> servicePackets_;  // guarded by mutex_
  std::optional<ServiceRequest> configuration_;            // guarded by mutex_
  int restarts_ = 0;                                       // guarded by mutex_
  const double paceBytesPerSecond_;
  std::chrono::steady_clock::time_point nextDatagram_;     // guarded by mutex_; paced sending

  std::thread thread_;
};

}  // namespace sim::zr
