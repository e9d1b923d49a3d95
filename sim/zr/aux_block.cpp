/*
 * Lays a unit's reported state out as one aux block and converts temperatures to raw sensor words.
 * WriteAuxBlock clears the whole block before storing the fields at their fixed offsets, so the
 * buffer may hold old data. The two temperature functions touch no block and can be called in any
 * order.
 */
#include "sim/zr/aux_block.h"

#include <algorithm>
#include <cmath>

#include "platform/assert/always_assert.h"
#include "sim/common/command_words.h"

namespace sim::zr {
namespace {

constexpr const char* kAuxBlockSource = "sim_zr_aux_block";

constexpr std::size_t kTriggerRingOffset = 2048;
constexpr std::array<std::size_t, 2> kNmeaHalfOffsets = {4096, 5120};

void Put16(std::span<std::uint8_t> block, std::size_t offset, std::uint16_t value) {
  block[offset] = static_cast<std::uint8_t>(value);
  block[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::span<std::uint8_t> block, std::size_t offset, std::uint32_t value) {
  StoreWord(&block[offset], value);
}

}  // namespace

void WriteAuxBlock(const AuxFields& f, std::span<std::uint8_t, kAuxBlockBytes> block) {
  // 512 entries of 4 bytes fill bytes 2048 to 4095, right up to the first NMEA half; a longer ring
  // would run into the text.
  ALWAYS_ASSERT(kAuxBlockSource, f.triggerRing.empty() || f.triggerRing.size() == kTriggerRingEntries);
  std::fill(block.begin(), block.end(), std::uint8_t{0});
  Put32(block, 0, f.magic);
  Put32(block, 4, f.statusWord);
  Put32(block, 8, f.auxCounter);
  Put32(block, 12, f.ppsCounter);
  Put32(block, 16, f.triggerWriteIndex);
  Put16(block, 20, f.nmeaFlags);
  Put16(block, 22, f.nmeaLengthWords);
  Put32(block, 24, f.sampleCounter);
  Put32(block, 28, f.statusFlags);
  Put16(block, 34, f.timebaseDac);
  Put32(block, 36, f.loReadback);
  Put16(block, 40, f.fpgaTemperatureRaw);
  Put32(block, 44, f.gpioInputs);
  for (std::size_t i = 0; i < 4; ++i) Put16(block, 64 + 2 * i, f.monitorMillivolts[i]);
  Put16(block, 72, f.firmwareMinor);
  Put16(block, 74, f.firmwareMajor);
  Put16(block, 76, f.temperatureSensor76);
  for (std::size_t i = 0; i < 4; ++i) Put16(block, 80 + 2 * i, f.temperatureSensors[i]);
  for (std::size_t i = 0; i < 4; ++i) Put16(block, 128 + 2 * i, f.sfp[i]);
  for (std::size_t i = 0; i < f.triggerRing.size(); ++i) {
    Put32(block, kTriggerRingOffset + 4 * i, f.triggerRing[i]);
  }
  for (std::size_t half = 0; half < 2; ++half) {
    // Without the cut, long text in half 0 would spill into half 1 at byte 5120.
    const std::string_view text = f.nmeaHalves[half].substr(0, kNmeaHalfBytes);
    std::copy(text.begin(), text.end(), block.begin() + static_cast<std::ptrdiff_t>(kNmeaHalfOffsets[half]));
  }
}

std::uint16_t TemperatureSensorWord(double celsius) {
  const long steps = std::lround(std::clamp(celsius, -256.0, 255.75) / 0.25);
  if (steps >= 0) return static_cast<std::uint16_t>(steps << 2);
  // Negative steps wrap into ten bits and bit 12 marks the sign: -10 degC is -40 steps, 984 << 2 =
  // 0x0F60, giving 0x1F60. The clamp keeps steps within -1024 to 1023.
  return static_cast<std::uint16_t>(((1024 + steps) << 2) | 0x1000);
}

std::uint16_t FpgaTemperatureRaw(double celsius) {
  // For example, 25 degC gives 290 / 0.6767578125 = 428.5, rounded to 429; anything below -265
  // degC is held at 0 instead of wrapping.
  const long raw = std::lround((celsius + 265.0) / 0.6767578125);
  return static_cast<std::uint16_t>(std::clamp(raw, 0L, 0xFFFFL));
}

}  // namespace sim::zr
