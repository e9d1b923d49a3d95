/*
 * Wraps the descriptor's close and the IPv4 bind and connect calls, converting host-order
 * addresses and ports to network order in one shared helper.
 */
#include "zr/core/transport/udp_socket.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zr {

void UniqueSocket::Close() {
  if (fd_ >= 0) ::close(fd_);
  // Forgetting the descriptor makes a repeated Close, such as the destructor's after an explicit
  // one, do nothing.
  fd_ = -1;
}

sockaddr_in Ipv4SocketAddress(uint32_t address, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(address);
  return a;
}

int BindIpv4(int fd, uint32_t address, uint16_t port) {
  const sockaddr_in a = Ipv4SocketAddress(address, port);
  return ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a));
}

int ConnectIpv4(int fd, uint32_t address, uint16_t port) {
  const sockaddr_in a = Ipv4SocketAddress(address, port);
  return ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a));
}

}  // namespace zr
