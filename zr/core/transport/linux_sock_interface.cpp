#include "zr/core/transport/linux_sock_interface.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "dsp/vector.h"
#include "platform/assert/always_assert.h"
#include "zr/core/transport/address_texts.h"
#include "zr/core/transport/zr_debug.h"

namespace zr {

namespace {

constexpr const char* kSockInterfaceSource = "linux_sock_interface";

template <typename T>
int SetSocketOption(int fd, int name, const T& value) {
  return ::setsockopt(fd, SOL_SOCKET, name, &value, sizeof(value));
}

uint16_t HeaderCounter(const std::array<uint8_t, kUDPHeaderBytes>& header) {
  return static_cast<uint16_t>(header[0] | header[1] << 8);
}

}  // namespace

void LinuxSockInterface::FreeAligned::operator()(uint8_t* p) const { AlignedFree(p); }

LinuxSockInterface::LinuxSockInterface() : wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  // Each record scatters its datagram into the header buffer and (set per
  // transfer) a payload place in a slot buffer.
  for (int i = 0; i < kMaxDatagrams; ++i) {
    scatter_[i][0] = {headers_[i].data(), kUDPHeaderBytes};
    records_[i].msg_hdr.msg_iov = scatter_[i].data();
    records_[i].msg_hdr.msg_iovlen = scatter_[i].size();
  }
}

LinuxSockInterface::~LinuxSockInterface() { Deallocate(); }

LinuxSockInterface::Slot& LinuxSockInterface::At(int slot) {
  ALWAYS_ASSERT(kSockInterfaceSource, slot >= 0 && slot < kUDPSlots);
  return slots_[static_cast<size_t>(slot)];
}

const LinuxSockInterface::Slot& LinuxSockInterface::At(int slot) const {
  return const_cast<LinuxSockInterface*>(this)->At(slot);
}

bool LinuxSockInterface::AllocateResources(const char* hostIP, const char* deviceIP, uint16_t port) {
  instrument::FileLogger& log = networkErrorLogger();
  Deallocate();
  // A new link starts a new datagram sequence: an old gap must not condemn it.
  firstDatagram_ = true;
  lastCounter_ = 0;

  if (!wake_.IsOpen()) {
    // Without it an abort could not wake a receive.
    log.Log("Error: %s eventfd failed\n", __func__);
    return false;
  }
  uint32_t host = 0;
  uint32_t device = 0;
  if (!IPAddrToInt(hostIP, host) || !IPAddrToInt(deviceIP, device)) {
    log.Log("Error: %s invalid IP address\n", __func__);
    return false;
  }
  socket_.Reset(::socket(AF_INET, SOCK_DGRAM, 0));
  if (!socket_.IsOpen()) {
    log.Log("Error: %s socket failed\n", __func__);
    return false;
  }
  if (!ConfigureSocket(host, device, port)) {
    socket_.Close();
    return false;
  }
  for (Slot& s : slots_) {
    s.buffer.reset(static_cast<uint8_t*>(AlignedMalloc(kUDPSlotBufferBytes)));
    if (s.buffer == nullptr) {
      log.Log("Error: %s slot buffer allocation failed\n", __func__);
      Deallocate();
      return false;
    }
  }
  return true;
}

bool LinuxSockInterface::ConfigureSocket(uint32_t host, uint32_t device, uint16_t port) {
  instrument::FileLogger& log = networkErrorLogger();
  const char* function = "AllocateResources";
  const int fd = socket_.Get();
  int r = SetSocketOption(fd, SO_REUSEADDR, 1);
  if (r != 0) {
    log.Log("Error: %s setsockopt SO_REUSEADDR returned %d\n", function, r);
    return false;
  }
  r = SetSocketOption(fd, SO_RCVBUF, kReceiveBufferBytes);
  if (r != 0) {
    log.Log("Error: %s setsockopt SO_RCVBUF returned %d\n", function, r);
    return false;
  }
  int granted = 0;
  socklen_t grantedLength = sizeof(granted);
  ::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &grantedLength);
  if (granted != kReceiveBufferBytes) {
    log.Log("Warning: Socket SO_RCVBUF size not properly set, size after setting %d\n", granted);
  }
  r = BindIpv4(fd, host, port);
  if (r != 0) {
    log.Log("Error: %s bind returned %d\n", function, r);
    return false;
  }
  r = ConnectIpv4(fd, device, port);
  if (r != 0) {
    log.Log("Error: %s connect returned %d\n", function, r);
    return false;
  }
  return true;
}

bool LinuxSockInterface::Deallocate() {
  socket_.Close();
  for (Slot& s : slots_) s = Slot{};
  return true;
}

void LinuxSockInterface::BeginCommandXfer(int slot, const uint8_t* packet) {
  Slot& s = At(slot);
  if (s.commandPending) {
    // The first command's count would be overwritten: the pairing is broken.
    commandError_ = true;
    return;
  }
  const ssize_t sent = ::send(socket_.Get(), packet, kUDPCommandPacketBytes, 0);
  s.commandBytes = static_cast<int>(sent);
  s.commandPending = true;
  if (sent != kUDPCommandPacketBytes) commandError_ = true;
}

int LinuxSockInterface::FinishCommandXfer(int slot) {
  Slot& s = At(slot);
  const int sent = s.commandPending ? s.commandBytes : 0;
  s.commandBytes = 0;
  s.commandPending = false;
  return sent;
}

void LinuxSockInterface::BeginDataXfer(int slot, int len, int) {
  Slot& s = At(slot);
  s.requested = len;
  s.payloadBytes = sizes_.payloadBytes;
  const bool fits = len >= 0 && len <= kUDPSlotBufferBytes;
  s.datagrams = fits ? len / s.payloadBytes : 0;
  s.timedOut = !fits;
}

int LinuxSockInterface::FinishDataXfer(int slot) {
  Slot& s = At(slot);
  const int n = s.datagrams;
  s.datagrams = 0;
  if (n == 0) return 0;
  if (!socket_.IsOpen()) {
    // The link failed earlier and that failure was logged; nothing can come.
    s.timedOut = true;
    return 0;
  }

  for (int i = 0; i < n; ++i) {
    scatter_[i][1] = {s.buffer.get() + static_cast<ptrdiff_t>(i) * s.payloadBytes,
                      static_cast<size_t>(s.payloadBytes)};
    records_[i].msg_len = 0;
    records_[i].msg_hdr.msg_flags = 0;
  }
  const int received = ReceiveDatagrams(n);

  // A datagram of any other size is not this link's framing (a truncated one
  // carries MSG_TRUNC): its payload is not data, even when the sum matches.
  const int datagramBytes = kUDPHeaderBytes + s.payloadBytes;
  int payload = 0;
  bool malformed = false;
  for (int i = 0; i < received; ++i) {
    const int length = static_cast<int>(records_[i].msg_len);
    malformed |= length != datagramBytes || (records_[i].msg_hdr.msg_flags & MSG_TRUNC) != 0;
    payload += std::max(length - kUDPHeaderBytes, 0);
  }
  CounterJump jump{};
  const bool inSequence = CountersInSequence(received, jump);

  instrument::FileLogger& log = networkErrorLogger();
  if (received < n) {
    log.Log("Error: %s recvmmsg recieved %d of %d msgs\n", __func__, received, n);
    s.timedOut = true;
    socket_.Close();
  } else if (!inSequence) {
    log.Log("Error: %s UDP Counters: %d %d, Delta: %d\n", __func__, jump.last, jump.counter, jump.delta);
    s.timedOut = true;
    socket_.Close();
  } else if (malformed || payload != s.requested) {
    log.Log("Error: %s recvmmsg invalid number of bytes returned, %d of %d\n", __func__, payload,
            s.requested);
    s.timedOut = true;
  }
  return payload;
}

int LinuxSockInterface::ReceiveDatagrams(int n) {
  bool interrupted = interrupted_.load(std::memory_order_acquire);
  int received = 0;
  while (received < n) {
    const int got = ::recvmmsg(socket_.Get(), records_.data() + received, static_cast<unsigned>(n - received),
                               MSG_DONTWAIT, nullptr);
    if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
    received += std::max(got, 0);
    // Fewer than asked for: the socket ran dry, and only then is there
    // anything to wait for.
    if (received < n && !WaitForDatagram(interrupted)) break;
  }
  return received;
}

bool LinuxSockInterface::WaitForDatagram(bool& interrupted) {
  // The kernel's time, which a test's fake clock does not touch.
  using Clock = std::chrono::steady_clock;
  pollfd waits[2] = {{socket_.Get(), POLLIN, 0}, {interrupted ? -1 : wake_.Get(), POLLIN, 0}};
  Clock::time_point until =
      Clock::now() + std::chrono::milliseconds(interrupted ? kInterruptedGapMs : kReceiveTimeoutMs);
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    const int ready = ::poll(waits, 2, static_cast<int>(std::max<decltype(left)>(left, 0)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    // A datagram, or an error that the next receive reports.
    if (waits[0].revents != 0) return true;
    // Woken: the wake-up stays readable until Resume, so it is not polled
    // again; from now on only a short gap is waited for.
    interrupted = true;
    waits[1].fd = -1;
    until = Clock::now() + std::chrono::milliseconds(kInterruptedGapMs);
  }
}

void LinuxSockInterface::Interrupt() {
  interrupted_.store(true, std::memory_order_release);
  // Fails only when the counter would overflow: it is readable then anyway.
  ::eventfd_write(wake_.Get(), 1);
}

void LinuxSockInterface::Resume() {
  interrupted_.store(false, std::memory_order_release);
  eventfd_t drained = 0;
  // Non-blocking: nothing to read when no Interrupt came.
  ::eventfd_read(wake_.Get(), &drained);
}

bool LinuxSockInterface::CountersInSequence(int received, CounterJump& jump) {
  bool inSequence = true;
  for (int i = 0; i < received; ++i) {
    // A datagram too short to hold its header has no counter to compare.
    if (records_[i].msg_len < kUDPHeaderBytes) continue;
    const uint16_t counter = HeaderCounter(headers_[i]);
    const auto delta = static_cast<uint16_t>(counter - lastCounter_);
    if (!firstDatagram_ && delta != 1 && inSequence) {
      jump = {lastCounter_, counter, delta};
      inSequence = false;
    }
    firstDatagram_ = false;
    lastCounter_ = counter;
  }
  return inSequence;
}

uint8_t* LinuxSockInterface::Data(int slot) const { return At(slot).buffer.get(); }

bool LinuxSockInterface::TimedOut(int slot) const { return At(slot).timedOut; }

int LinuxSockInterface::XferLenRequested(int slot) const { return At(slot).requested; }

}  // namespace zr
