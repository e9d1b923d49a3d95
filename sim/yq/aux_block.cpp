/*
 * Serialises an AuxFields into the fixed-size block. WriteAuxBlock clears the block, then the Put
 * helpers store each field at its byte offset, with the optional NMEA ring last. Nothing is kept
 * between calls.
 */
#include "sim/yq/aux_block.h"

#include <algorithm>

#include "platform/assert/always_assert.h"
#include "sim/common/command_words.h"
#include "sim/common/temperature_sensor_word.h"

namespace sim::yq {
namespace {

constexpr const char* kAuxBlockSource = "sim_yq_aux_block";

constexpr std::size_t kNmeaRingOffset = 4096;
constexpr std::uint64_t kLow52Bits = (std::uint64_t{1} << 52) - 1;
constexpr std::uint32_t kRingIndexMask = 0x1FF;

void Put16(std::span<std::uint8_t> block, std::size_t offset, std::uint16_t value) {
  block[offset] = static_cast<std::uint8_t>(value);
  block[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::span<std::uint8_t> block, std::size_t offset, std::uint32_t value) {
  sim::StoreWord(&block[offset], value);
}

// The low word goes first, so bits 32-63 land four bytes further on.
void Put64(std::span<std::uint8_t> block, std::size_t offset, std::uint64_t value) {
  Put32(block, offset, static_cast<std::uint32_t>(value));
  Put32(block, offset + 4, static_cast<std::uint32_t>(value >> 32));
}

}  // namespace

void WriteAuxBlock(const AuxFields& f, std::span<std::uint8_t, kAuxBlockBytes> block) {
  ALWAYS_ASSERT(kAuxBlockSource, f.nmeaRing.empty() || f.nmeaRing.size() == kNmeaRingWords);
  // Clears the gaps between fields, such as bytes 52-67, and leaves the ring zero when nmeaRing is
  // empty.
  std::fill(block.begin(), block.end(), std::uint8_t{0});
  Put32(block, 0, f.magic);
  Put32(block, 4, f.firmwareRevision);
  // Bits 20-31 of the second word are not part of the counter.
  Put64(block, 8, f.tickCounter & kLow52Bits);
  Put64(block, 16, f.triggerTicks);
  Put64(block, 24, f.ppsTicks);
  Put64(block, 32, f.blockTicks);
  // Write index in bits 9-17, sequence in 18-19, read index in 20-28; the masks keep an oversized
  // value out of its neighbour. Write 5, sequence 2 and read 3 give 0x00380A00.
  Put32(block, 40,
        (f.ringWriteIndex & kRingIndexMask) << 9 | (f.ppsSequence & 3u) << 18 |
            (f.ringReadIndex & kRingIndexMask) << 20);
  Put32(block, 44, f.timebaseDac);
  Put32(block, 48, f.statusWord);
  Put16(block, 68, f.supplyVoltage);
  Put16(block, 74, f.supplyCurrent);
  Put16(block, 76, f.firmwareMinor);
  Put16(block, 78, f.firmwareMajor);
  Put16(block, 80, f.fanReading);
  Put16(block, 82, f.fanSetPoint);
  Put16(block, 88, f.temperature);
  // A full ring covers bytes 4096 to 6143.
  for (std::size_t i = 0; i < f.nmeaRing.size(); ++i) Put32(block, kNmeaRingOffset + 4 * i, f.nmeaRing[i]);
}

std::uint16_t TemperatureWord(double celsius) { return sim::TemperatureSensorWord(celsius); }

}  // namespace sim::yq
