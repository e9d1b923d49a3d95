#include "zr/core/frontend/lorf_words.h"

#include <cmath>

namespace zr {

void WriteDDSTuningWords(FrontEndWordWriter& words, double mhz, bool hiRes) {
  constexpr double kWordPerMHz = 281474976710.656;  // 2^48 / 1000 MHz
  constexpr double kLowSpan = 16777216.0;           // 2^24: the lower 24 bits
  constexpr double kWordSpan = kLowSpan * kLowSpan;  // 2^48: the whole word
  // The DDS's phase accumulator is 48 bits wide, so a word wraps as the
  // accumulator does: a frequency beyond the clock (an admin caller's LO step
  // far out of range) still gives the word the DDS would run with, never an
  // out-of-range conversion. Words of frequencies within the clock are
  // unchanged by the wrap.
  double x = mhz * kWordPerMHz;
  x = std::isfinite(x) ? x - std::floor(x / kWordSpan) * kWordSpan : 0.0;
  double hi = std::floor(x / kLowSpan);
  double lo = std::floor(x - hi * kLowSpan + 0.5);
  if (lo >= kLowSpan) {  // rounding carried into the upper half
    lo = 0.0;
    hi += 1.0;
  }
  if (hi >= kLowSpan) {  // and from there out of the word
    hi -= kLowSpan;
  }
  const auto upper = static_cast<uint32_t>(hi);
  const auto lower = static_cast<uint32_t>(lo);
  const uint32_t first = 0x61AB0000u + (upper >> 8);
  const uint32_t second = 0x61A90000u + ((upper & 0xFF) << 8) + (lower >> 16);
  if (hiRes) {
    words.Reg(0x100, {first, second, 0x61A70000u | (lower & 0xFFFF)});
  } else {
    words.Reg(0x100, {first, second});
  }
}

}  // namespace zr
