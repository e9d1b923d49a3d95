#pragma once

// Fuzz inputs that damage intact images: an input is a run of patches, each
// a 32-bit offset (in the host's byte order), a length byte and that many bytes to write
// there (fewer where the input ends first). The offset is taken modulo the
// patched bytes; several regions (the files of one unit, say) count as one
// run of bytes, one after the other, and a patch stops at the end of the
// region it starts in. Starting from intact images keeps the fuzzer past the
// checks that refuse random bytes, in the code that reads the values.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>

namespace platform_fuzz {

inline void ApplyPatches(std::initializer_list<std::span<std::uint8_t>> regions, const std::uint8_t* data,
                         std::size_t size) {
  std::size_t total = 0;
  for (const std::span<std::uint8_t> region : regions) total += region.size();
  if (total == 0) return;
  constexpr std::size_t kHeader = 5;
  while (size >= kHeader) {
    std::uint32_t offset = 0;
    std::memcpy(&offset, data, sizeof offset);
    std::size_t at = offset % total;
    std::span<std::uint8_t> region;
    for (const std::span<std::uint8_t> r : regions) {
      region = r;
      if (at < r.size()) break;
      at -= r.size();
    }
    const std::size_t length = std::min({std::size_t{data[4]}, size - kHeader, region.size() - at});
    std::memcpy(region.data() + at, data + kHeader, length);
    data += kHeader + length;
    size -= kHeader + length;
  }
}

}  // namespace platform_fuzz
