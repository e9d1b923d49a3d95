#pragma once

// The small pieces of BSD socket handling that the UDP transport and the
// service-packet senders share.

#include <netinet/in.h>

#include <cstdint>

namespace zr {

// Owns one socket descriptor and closes it once: a descriptor closed twice
// could by then name another unit's socket or a file.
class UniqueSocket {
 public:
  UniqueSocket() = default;
  explicit UniqueSocket(int fd) : fd_(fd) {}
  ~UniqueSocket() { Close(); }
  UniqueSocket(const UniqueSocket&) = delete;
  UniqueSocket& operator=(const UniqueSocket&) = delete;

  // -1 when none is held.
  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  void Close();

 private:
  int fd_ = -1;
};

// An IPv4 socket address; `address` in host order (first octet in bits 31-24).
sockaddr_in Ipv4SocketAddress(uint32_t address, uint16_t port);

// bind() and connect() of an IPv4 address: the call's result (0, or -1 with
// errno set).
int BindIpv4(int fd, uint32_t address, uint16_t port);
int ConnectIpv4(int fd, uint32_t address, uint16_t port);

}  // namespace zr
