#pragma once

// The settings a fuzz target configures with, taken from the end of its
// input: the front stays what it was (patches to an image, a stream of
// replies), so that a corpus kept from before still means what it meant,
// and the fuzzer varies the settings and the damage together. An input
// shorter than the settings configures with every value read as zero.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform_fuzz {

class SettingsTail {
 public:
  // Takes `bytes` off the end of the input (data and size shrink by them)
  // when it holds that many; else leaves the input whole and reads zeros.
  SettingsTail(const std::uint8_t* data, std::size_t& size, std::size_t bytes) {
    if (size >= bytes) {
      size -= bytes;
      next_ = data + size;
      left_ = bytes;
    }
  }

  std::uint8_t Byte() {
    if (left_ == 0) return 0;
    --left_;
    return *next_++;
  }

  bool Flag() { return (Byte() & 1) != 0; }

  // Any 64-bit pattern: NaN, infinities and the extremes included.
  double AnyDouble() {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | Byte();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

  // low .. high in 65536 even steps.
  double Between(double low, double high) { return low + (high - low) * Fraction(); }

  // low .. high (both above 0, either the larger) in 65536 steps of equal
  // ratio, so that every decade is reached as often.
  double LogBetween(double low, double high) { return low * std::pow(high / low, Fraction()); }

 private:
  double Fraction() {
    const unsigned word = static_cast<unsigned>(Byte()) << 8 | Byte();
    return word / 65535.0;
  }

  const std::uint8_t* next_ = nullptr;
  std::size_t left_ = 0;
};

}  // namespace platform_fuzz
