#include "jd/core/transport/serial_exchange.h"

#include <algorithm>

namespace jd {
namespace {

// At most two of the longest replies (12 bytes) are skipped while looking for
// the header: room for one late reply and noise, while a device that streams
// garbage still ends the exchange.
constexpr std::size_t kMaxSkippedBytes = 24;

bool ReadExactly(HANDLE port, std::span<std::uint8_t> bytes) {
  DWORD moved = 0;
  return ReadFile(port, bytes.data(), static_cast<DWORD>(bytes.size()), &moved, nullptr) != 0 &&
         moved == bytes.size();
}

// Offset of the first byte of received at which header can begin: the header
// matches every byte from there, as far as received reaches. received.size()
// when there is none.
std::size_t HeaderStart(std::span<const std::uint8_t> received,
                        std::span<const std::uint8_t> header) {
  for (std::size_t start = 0; start < received.size(); ++start) {
    const std::size_t compared = std::min(header.size(), received.size() - start);
    if (std::equal(header.begin(), header.begin() + compared, received.begin() + start)) {
      return start;
    }
  }
  return received.size();
}

}  // namespace

JdStatus Exchange(HANDLE port, std::span<const std::uint8_t> request, std::span<std::uint8_t> reply,
                  std::span<const std::uint8_t> header) {
  // Input waiting now answers no request of this exchange.
  if (PurgeComm(port, PURGE_RXCLEAR) == 0) {
    return jdCommErr;
  }
  DWORD moved = 0;
  if (WriteFile(port, request.data(), static_cast<DWORD>(request.size()), &moved, nullptr) == 0 ||
      moved != request.size()) {
    return jdCommErr;
  }
  std::size_t received = 0;
  std::size_t skipped = 0;
  for (;;) {
    if (!ReadExactly(port, reply.subspan(received))) {
      return jdCommErr;
    }
    const std::size_t start = HeaderStart(reply, header);
    if (start == 0) {
      return jdNoError;
    }
    skipped += start;
    if (skipped > kMaxSkippedBytes) {
      return jdCommErr;
    }
    std::copy(reply.begin() + static_cast<std::ptrdiff_t>(start), reply.end(), reply.begin());
    received = reply.size() - start;
  }
}

}  // namespace jd
