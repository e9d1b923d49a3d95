#pragma once

// A byte image that a simulated unit's fixture fills field by field:
// little-endian integers and IEEE singles at byte offsets. Every write is
// bounds-checked: an offset past the image is the fixture's own mistake and
// throws std::out_of_range instead of corrupting memory.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace sim {

class ByteImage {
 public:
  ByteImage(size_t size, uint8_t fill) : bytes_(size, fill) {}

  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  uint8_t* Data() { return bytes_.data(); }

 protected:
  void PutU8(size_t offset, uint8_t v) { bytes_.at(offset) = v; }
  void PutU16(size_t offset, uint16_t v) { PutLittleEndian(offset, v, 2); }
  void PutU32(size_t offset, uint32_t v) { PutLittleEndian(offset, v, 4); }
  void PutU64(size_t offset, uint64_t v) { PutLittleEndian(offset, v, 8); }
  void PutF32(size_t offset, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    PutU32(offset, bits);
  }
  void FillF32(size_t offset, size_t count, float v) {
    for (size_t i = 0; i < count; ++i) PutF32(offset + 4 * i, v);
  }

  std::vector<uint8_t> bytes_;

 private:
  void PutLittleEndian(size_t offset, uint64_t v, int size) {
    for (int i = 0; i < size; ++i) bytes_.at(offset + i) = static_cast<uint8_t>(v >> (8 * i));
  }
};

}  // namespace sim
