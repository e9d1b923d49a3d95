/*
 * Models the flash as one byte array that starts out erased. Loading replaces bytes outright,
 * while programming can only clear bits until an erase sets them again.
 */
#include "sim/wz/flash.h"

#include <algorithm>

#include "platform/assert/always_assert.h"

namespace sim::wz {
namespace {

constexpr const char* kSource = "sim_wz_flash";
constexpr std::uint8_t kFlashErasedByte = 0xFF;

}  // namespace

Flash::Flash() : bytes_(kFlashReadPages * kFlashReadPageBytes, kFlashErasedByte) {}

void Flash::Load(std::size_t offset, std::span<const std::uint8_t> bytes) {
  // An image that does not fit is a caller's error and asserts, unlike an out-of-range page, which
  // is tolerated below.
  ALWAYS_ASSERT(kSource, offset + bytes.size() <= bytes_.size());
  std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
}

std::vector<std::uint8_t> Flash::ReadPage(std::size_t page) const {
  std::vector<std::uint8_t> out(kFlashReadPageBytes, kFlashErasedByte);
  if (page < kFlashReadPages) {
    const auto first = bytes_.begin() + static_cast<std::ptrdiff_t>(page * kFlashReadPageBytes);
    std::copy_n(first, kFlashReadPageBytes, out.begin());
  }
  return out;
}

void Flash::Program(std::size_t page, std::span<const std::uint8_t, kFlashWritePageBytes> bytes) {
  const std::size_t at = page * kFlashWritePageBytes;
  // The array holds 12544 write pages, so 12543 is the last one accepted.
  if (at + kFlashWritePageBytes > bytes_.size()) return;
  // Programming 0x3C over 0xF0 leaves 0x30.
  for (std::size_t i = 0; i < kFlashWritePageBytes; ++i) bytes_[at + i] &= bytes[i];
}

void Flash::Erase() { std::fill(bytes_.begin(), bytes_.end(), kFlashErasedByte); }

}  // namespace sim::wz
