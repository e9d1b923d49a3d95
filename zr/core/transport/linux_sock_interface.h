#pragma once

// LinuxSockInterface: the UDPDevice of one networked unit over a BSD socket.
//
// Receiving: a data transfer is collected with batched receives (recvmmsg)
// straight into the slot buffer: each datagram is scattered into its own
// 8-byte header buffer and its payload place (datagram i at byte
// i x payload size), so payloads land contiguously without a copy. Each
// receive takes what the socket holds without waiting; only when the socket
// ran dry does the transfer wait in poll, up to 2 seconds for the next
// datagram, beside a wake-up descriptor (an eventfd) that Interrupt signals.
// Once interrupted, a transfer waits at most kInterruptedGapMs for each
// further datagram: a unit that still streams completes it as before, one
// that stopped leaves it short.
//
// Checks: every datagram must be exactly header + payload long, and each
// datagram's counter must be the previous one's plus 1 (mod 65536), across
// transfers; the first datagram after AllocateResources is not compared. A
// transfer that comes back short or whose counters jump is reported timed out,
// logged once (one line per failed transfer) and closes the socket, so every
// later transfer of the unit fails at once until AllocateResources opens a
// new link. A malformed datagram fails its transfer without closing the link.
//
// Commands: a command datagram that does not leave whole, or a second command
// begun on a slot before its first was finished, sets the command error,
// which stays set for the life of the object.
//
// Threading: no lock. The receive records and the counter are shared by all
// slots, and a failure closes the socket, so all transfers of one object run
// on one thread at a time (the device's thread while idle, an engine's
// transfer thread while it streams). Interrupt alone may come from any other
// thread. Log writes are serialised by the logger.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include <sys/socket.h>
#include <sys/uio.h>

#include "zr/core/transport/udp_device.h"
#include "zr/core/transport/udp_socket.h"

namespace zr {

class LinuxSockInterface final : public UDPDevice {
 public:
  // Bounds the wait for each datagram.
  static constexpr int kReceiveTimeoutMs = 2000;
  // Bounds it once the transfer was interrupted: a unit that streams sends
  // a transfer's datagrams back to back, far closer than this.
  static constexpr int kInterruptedGapMs = 250;
  // Receive buffer asked for, so that a burst of datagrams survives while the
  // host is busy; the system may grant less (then a warning is logged).
  static constexpr int kReceiveBufferBytes = 100000000;

  LinuxSockInterface();
  ~LinuxSockInterface() override;
  LinuxSockInterface(const LinuxSockInterface&) = delete;
  LinuxSockInterface& operator=(const LinuxSockInterface&) = delete;

  // Both address texts must be dotted IPv4 texts; the host end is bound to
  // hostIP:port and connected to deviceIP:port, so datagrams from any other
  // sender are dropped by the system. Starts a new counter sequence. False
  // (logged) also without a wake-up descriptor.
  bool AllocateResources(const char* hostIP, const char* deviceIP, uint16_t port) override;
  bool Deallocate() override;

  void BeginCommandXfer(int slot, const uint8_t* packet) override;
  int FinishCommandXfer(int slot) override;

  // len must lie in 0..kUDPSlotBufferBytes (else the transfer fails with
  // nothing received) and should be a multiple of the payload size: a
  // remainder is not received and fails the transfer. timeoutMs is not used:
  // kReceiveTimeoutMs bounds the receive, and every caller asks for the
  // same 2000 ms.
  void BeginDataXfer(int slot, int len, int timeoutMs) override;
  int FinishDataXfer(int slot) override;

  // Any thread, while a transfer may wait (an abort): wakes it, and shortens
  // its waits and those of every transfer until Resume to kInterruptedGapMs.
  // A transfer that then ends short fails as any short one does, closing the
  // link: what the unit sends later for it would be read as later data.
  void Interrupt();
  // Waits as before; while no transfer runs.
  void Resume();

  uint8_t* Data(int slot) const override;
  bool TimedOut(int slot) const override;
  int XferLenRequested(int slot) const override;

  // Selects the datagram sizes of the transfers begun from now on: 32 KiB
  // payloads when on, 8 KiB when off (as at construction). The unit must be
  // told the same (AddSetUDPFragmentation).
  void SetFragmentation(bool on) { sizes_ = on ? kUDPFragmentedSizes : kUDPUnfragmentedSizes; }
  const UDPXferSizes& XferSizes() const { return sizes_; }

  bool CommandError() const { return commandError_; }

 private:
  struct FreeAligned {
    void operator()(uint8_t* p) const;
  };

  struct Slot {
    int commandBytes = 0;  // what send returned for the pending command
    bool commandPending = false;
    int requested = 0;
    int datagrams = 0;     // datagrams of the transfer begun, 0 when none
    int payloadBytes = 0;  // payload size when the transfer was begun
    bool timedOut = false;
    std::unique_ptr<uint8_t, FreeAligned> buffer;  // kUDPSlotBufferBytes
  };

  // The first counter jump among the received datagrams.
  struct CounterJump {
    uint16_t last;
    uint16_t counter;
    uint16_t delta;
  };

  Slot& At(int slot);
  const Slot& At(int slot) const;
  // Socket options, bind and connect, each failure logged.
  bool ConfigureSocket(uint32_t host, uint32_t device, uint16_t port);
  // Walks the headers of the `received` datagrams in order; false when one
  // jumped (the first jump in `jump`).
  bool CountersInSequence(int received, CounterJump& jump);
  // Receives up to `n` datagrams into the first `n` records; the count. Ends
  // short when a wait for the next one runs out or the socket fails.
  int ReceiveDatagrams(int n);
  // Until the socket holds a datagram (or an error): true; false when none
  // came in time. `interrupted`: the wait is short, and is made so when
  // Interrupt wakes it.
  bool WaitForDatagram(bool& interrupted);

  bool commandError_ = false;
  uint16_t lastCounter_ = 0;
  bool firstDatagram_ = true;
  UniqueSocket socket_;
  // The eventfd Interrupt signals, readable until Resume; made once and kept
  // for the object's life, so that an Interrupt never meets a descriptor
  // closed or reused under it.
  UniqueSocket wake_;
  std::atomic<bool> interrupted_{false};
  UDPXferSizes sizes_ = kUDPUnfragmentedSizes;
  std::array<Slot, kUDPSlots> slots_;

  // Receive records, one per datagram of the largest transfer.
  static constexpr int kMaxDatagrams = kUDPUnfragmentedSizes.messagesPerTransfer;
  std::array<std::array<uint8_t, kUDPHeaderBytes>, kMaxDatagrams> headers_{};
  std::array<std::array<iovec, 2>, kMaxDatagrams> scatter_{};
  std::array<mmsghdr, kMaxDatagrams> records_{};
};

}  // namespace zr
