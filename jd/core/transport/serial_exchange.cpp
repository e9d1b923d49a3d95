#include "jd/core/transport/serial_exchange.h"

#include "jd/core/transport/exchange_failure.h"

#include <algorithm>

namespace jd {
namespace {

// At most two of the longest replies (12 bytes) are skipped while looking for
// the header: room for one late reply and noise, while a device that streams
// garbage still ends the exchange.
constexpr std::size_t kMaxSkippedBytes = 24;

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

// Why a reply read came up short, given the bytes that arrived and are still
// held (arrived) and those skipped before them: nothing came at all, a reply
// began and stopped short, or what came answers no request of this exchange.
ExchangeFailure Shortfall(std::span<const std::uint8_t> arrived, std::size_t skipped,
                          std::span<const std::uint8_t> header) {
  if (arrived.empty()) {
    return skipped == 0 ? ExchangeFailure::kNoReply : ExchangeFailure::kNoMatch;
  }
  return HeaderStart(arrived, header) == 0 ? ExchangeFailure::kShortReply
                                           : ExchangeFailure::kNoMatch;
}

}  // namespace

JdStatus Exchange(HANDLE port, std::span<const std::uint8_t> request, std::span<std::uint8_t> reply,
                  std::span<const std::uint8_t> header) {
  // Input waiting now answers no request of this exchange.
  if (PurgeComm(port, PURGE_RXCLEAR) == 0) {
    return CommFailure(port, ExchangeFailure::kPortFailed);
  }
  DWORD moved = 0;
  if (WriteFile(port, request.data(), static_cast<DWORD>(request.size()), &moved, nullptr) == 0) {
    return CommFailure(port, ExchangeFailure::kWriteFailed);
  }
  if (moved != request.size()) {
    return CommFailure(port, ExchangeFailure::kWriteTimedOut);
  }
  std::size_t received = 0;
  std::size_t skipped = 0;
  for (;;) {
    const std::span<std::uint8_t> wanted = reply.subspan(received);
    if (ReadFile(port, wanted.data(), static_cast<DWORD>(wanted.size()), &moved, nullptr) == 0) {
      return CommFailure(port, ExchangeFailure::kReadFailed);
    }
    if (moved != wanted.size()) {
      return CommFailure(port, Shortfall(reply.first(received + moved), skipped, header));
    }
    const std::size_t start = HeaderStart(reply, header);
    if (start == 0) {
      return jdNoError;
    }
    skipped += start;
    if (skipped > kMaxSkippedBytes) {
      return CommFailure(port, ExchangeFailure::kNoMatch);
    }
    std::copy(reply.begin() + static_cast<std::ptrdiff_t>(start), reply.end(), reply.begin());
    received = reply.size() - start;
  }
}

}  // namespace jd
