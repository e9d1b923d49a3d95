/*
 * Fills zeroed byte vectors with known calibration tables at fixed offsets. The small writers put
 * values down byte by byte, low byte first, so the layout does not depend on the host's byte order
 * or on alignment. They do not check bounds: the vector must already have its full size and the
 * offset must lie inside it. The builders therefore size their image first, then fill it and
 * return it by value.
 */
#include "kq/tests/calibration/cal_image_builder.h"

#include <bit>
#include <cstring>

namespace kq_test {
namespace {

void PutU16(std::vector<uint8_t>& image, size_t offset, uint16_t v) {
  image[offset] = static_cast<uint8_t>(v);
  image[offset + 1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(std::vector<uint8_t>& image, size_t offset, uint32_t v) {
  for (int b = 0; b < 4; ++b) image[offset + b] = static_cast<uint8_t>(v >> (8 * b));
}

void PutF32(std::vector<uint8_t>& image, size_t offset, float v) {
  // The bit pattern is stored, not a converted number: 1.0f is 0x3F800000 and becomes 00 00 80 3F.
  PutU32(image, offset, std::bit_cast<uint32_t>(v));
}

void PutF64(std::vector<uint8_t>& image, size_t offset, double v) {
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  PutU32(image, offset, static_cast<uint32_t>(bits));
  PutU32(image, offset + 4, static_cast<uint32_t>(bits >> 32));
}

}  // namespace

std::vector<uint8_t> BuildKQ10Eeprom() {
  std::vector<uint8_t> e(4096, 0);
  for (int i = 112; i <= 126; ++i) e[i] = 16;
  e[129] = 7;
  e[130] = 9;
  for (int a = 0; a < 4; ++a) {
    // The largest entry is 100 + 149 + 6 = 255, the most a byte holds; a steeper pattern would
    // wrap.
    for (int i = 0; i < 150; ++i) e[132 + 150 * a + i] = static_cast<uint8_t>(100 + i + 2 * a);
    // The remainder keeps entries within a byte: at most 40 + 199 + 3 = 242.
    for (int i = 0; i < 426; ++i) e[732 + 426 * a + i] = static_cast<uint8_t>(40 + i % 200 + a);
  }
  for (int k = 0; k < 51; ++k) {
    e[2436 + k] = static_cast<uint8_t>(50 + 2 * k);
    e[2488 + k] = 100;
  }
  PutU16(e, 2540, 500);
  PutU16(e, 2542, 400);
  PutU16(e, 2544, 32768 + 1000);
  PutU16(e, 2546, 32768 - 2000);
  PutU16(e, 2548, 32768 + 5000);
  for (int i = 0; i < 150; ++i) e[2552 + i] = 20;
  for (int i = 0; i < 426; ++i) e[2702 + i] = 30;
  return e;
}

std::vector<uint8_t> BuildKQ10Block() {
  std::vector<uint8_t> image(458752, 0);
  for (int t = 0; t < 16; ++t) {
    // Indices count doubles, and a block is 3581 of them: index 3562 of block 1 lies at byte 8 *
    // 7143 = 57144.
    auto put = [&](int index, double v) { PutF64(image, 8 * (3581 * t + index), v); };
    const bool used = t <= 12;
    for (int a = 0; a < 4; ++a) {
      for (int i = 0; i < 150; ++i)
        put(104 + 576 * a + i, used ? (0.1 + 0.05 * a) * t + 0.001 * i : 1000);
      for (int i = 0; i < 426; ++i)
        put(254 + 576 * a + i, used ? (0.2 + 0.05 * a) * t + 0.001 * i : 1000);
    }
    for (int i = 0; i < 426; ++i) {
      put(2558 + i, used ? 0.02 * t : 1000);
      put(3134 + i, used ? 0.7 + 0.01 * t : 1000);
    }
    for (int i = 0; i < 150; ++i) put(2984 + i, used ? 0.5 + 0.01 * t : 1000);
    put(3562, 10.0 + 3.0 * t);
  }
  return image;
}

std::vector<uint8_t> BuildKQ30Block(int crossoverRow) {
  constexpr int kBlockBytes = 47634;
  constexpr int kRows = 1921;
  constexpr int kBand3Rows = 818, kBand4Rows = 1169;
  std::vector<uint8_t> image(577536, 0);
  for (int t = 0; t < 12; ++t) {
    const size_t base = static_cast<size_t>(t) * kBlockBytes;
    const bool used = t >= 4 && t <= 10;
    for (int k = 0; k < 52; ++k) {
      PutF32(image, base + 8 * k, 1.0f);
      PutF32(image, base + 8 * k + 4, 0.5f + 0.02f * k);
    }
    auto clip = [&](int r, int j) { return used ? 10.0f + j + 0.01f * r + 0.1f * t : 1000.0f; };
    for (int j = 0; j < 5; ++j) {
      for (int r = 0; r < kRows; ++r) {
        float v = clip(r, j);
        const int d = r - kBand4Rows;
        // The first 26 rows of band 4 are set against rows 1143 to 1168 just before it, one above
        // or below: with crossoverRow 10, d 0 to 9 get -1 and 10 to 25 get +1.
        if (j == 2 && d >= 0 && d <= 25) {
          const float band3 = clip(kBand3Rows + 325 + d, 2);
          v = (crossoverRow >= 0 && d >= crossoverRow) ? band3 + 1.0f : band3 - 1.0f;
        }
        // Columns are stored one after another, so 1921 floats make the 7684-byte stride.
        PutF32(image, base + 416 + 7684 * j + 4 * r, v);
      }
    }
    for (int i = 0; i < 1286; ++i) {
      // ADC values repeat every 20 entries while the levels keep rising: entry 21 holds 100 and
      // -29.79.
      PutU16(image, base + 38836 + 6 * i, static_cast<uint16_t>(100 * (i % 20)));
      PutF32(image, base + 38836 + 6 * i + 2, -30.0f + 0.01f * i);
    }
    for (int k = 0; k < 100; ++k) {
      PutU16(image, base + 46552 + 6 * k, 500);
      PutF32(image, base + 46552 + 6 * k + 2, -20.0f + 0.1f * k);
    }
    for (int p = 0; p < 21; ++p) {
      PutF32(image, base + 47392 + 4 * p, -60.0f + 3.0f * p);
      PutU16(image, base + 47540 + 2 * p, static_cast<uint16_t>(100 * p));
    }
    for (int p = 0; p < 16; ++p) {
      PutF32(image, base + 47476 + 4 * p, -50.0f + 2.0f * p);
      PutU16(image, base + 47582 + 2 * p, static_cast<uint16_t>(100 * p + 50));
    }
    PutF32(image, base + 47614, 2.0f);
    PutF32(image, base + 47618, 5.0f * t);
  }
  // The trailer follows the twelve blocks, at byte 571608, inside the 571616 bytes the cache file
  // keeps.
  PutU16(image, 12 * kBlockBytes, 0x1234);
  PutU16(image, 12 * kBlockBytes + 2, 32768 - 2000);
  return image;
}

}  // namespace kq_test
