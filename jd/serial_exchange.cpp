/*
 * Sends a request and collects its fixed-size reply; a failed or short write returns before the
 * read, so reply is then left as it was.
 */
#include "jd/serial_exchange.h"

namespace jd {

JdStatus Exchange(HANDLE port, std::span<const std::uint8_t> request, std::span<std::uint8_t> reply) {
  DWORD moved = 0;
  if (WriteFile(port, request.data(), static_cast<DWORD>(request.size()), &moved, nullptr) == 0 ||
      moved != request.size()) {
    return jdCommErr;
  }
  if (ReadFile(port, reply.data(), static_cast<DWORD>(reply.size()), &moved, nullptr) == 0 ||
      moved != reply.size()) {
    return jdCommErr;
  }
  return jdNoError;
}

}  // namespace jd
