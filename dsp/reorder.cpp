/*
 * Reverses arrays and transposes float matrices. The flips share one template that compares its
 * two pointers to choose between swapping in place and copying backwards, while the transpose
 * walks the source tile by tile and finds rows by byte offset.
 */
#include "dsp/reorder.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace DSP {
namespace {

template <typename T>
void Reverse(const T* src, T* dst, int len) {
  if (!src || !dst || len < 1) {
    return;
  }
  if (src == dst) {
    std::reverse(dst, dst + len);
  } else {
    // A partial overlap also lands here and would overwrite elements before they are read.
    std::reverse_copy(src, src + len, dst);
  }
}

// Square tiles keep both the rows read and the rows written in cache; 32 × 32
// floats are 4 KiB per side.
constexpr int kTile = 32;

const float* Row(const float* base, int64_t step, int64_t row) {
  // The 64-bit product keeps large matrices addressable: row 70000 at step 40000 lies 2.8e9 bytes
  // in, beyond an int.
  return reinterpret_cast<const float*>(reinterpret_cast<const char*>(base) + row * step);
}

float* Row(float* base, int64_t step, int64_t row) {
  return reinterpret_cast<float*>(reinterpret_cast<char*>(base) + row * step);
}

}  // namespace

void Flip_32f(const float* src, float* dst, int len) { Reverse(src, dst, len); }
void Flip_64f(const double* src, double* dst, int len) { Reverse(src, dst, len); }
void Flip_32f_I(float* buf, int len) { Reverse(buf, buf, len); }
void Flip_64f_I(double* buf, int len) { Reverse(buf, buf, len); }

void Transpose_32f_C1R(const float* src, int srcStep, float* dst, int dstStep, Size_i32 roi) {
  if (!src || !dst || roi.width < 1 || roi.height < 1) {
    return;
  }
  for (int y0 = 0; y0 < roi.height; y0 += kTile) {
    // Edge tiles are cut short: a height of 70 gives rows 0–31, 32–63 and 64–69.
    const int y1 = std::min(y0 + kTile, roi.height);
    for (int x0 = 0; x0 < roi.width; x0 += kTile) {
      const int x1 = std::min(x0 + kTile, roi.width);
      for (int y = y0; y < y1; ++y) {
        const float* in = Row(src, srcStep, y);
        for (int x = x0; x < x1; ++x) {
          Row(dst, dstStep, x)[y] = in[x];
        }
      }
    }
  }
}

}  // namespace DSP
