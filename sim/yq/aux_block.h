#pragma once

// The 8192-byte aux block a YQ70 sends where a fetch asks for aux packets:
// what the unit reports about itself when the block was formed. Fields are
// written little-endian at their byte offsets; bytes no field covers are
// reserved and written as zero. Tick counts count the unit's 122.88 MHz clock.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace sim::yq {

inline constexpr std::size_t kAuxBlockBytes = 8192;
inline constexpr std::uint32_t kAuxMagic = 0x41555831;
inline constexpr double kTickHz = 122.88e6;
// The NMEA ring: 512 32-bit words of receiver output at byte 4096.
inline constexpr std::size_t kNmeaRingWords = 512;

// Bits of the status word (byte 48).
inline constexpr std::uint32_t kStatusNoDithering = 1u << 0;
inline constexpr std::uint32_t kStatusAdcOverflow = 1u << 8;
inline constexpr std::uint32_t kStatusDataLost = 1u << 9;
inline constexpr std::uint32_t kStatusGpsDisciplined = 1u << 10;

struct AuxFields {
  std::uint32_t magic = kAuxMagic;
  std::uint32_t firmwareRevision = 0;
  std::uint64_t tickCounter = 0;  // running counter, 52 bits (bytes 8 and 12)
  std::uint64_t triggerTicks = 0;  // at the last external trigger
  std::uint64_t ppsTicks = 0;      // at the last GPS PPS edge
  std::uint64_t blockTicks = 0;    // the time of the data the block follows
  // NMEA ring state: word indices 0..511 and the PPS sequence number 0..3.
  std::uint32_t ringWriteIndex = 0;
  std::uint32_t ringReadIndex = 0;
  std::uint32_t ppsSequence = 0;
  std::uint32_t timebaseDac = 0;  // chosen by the unit's GPS discipline
  std::uint32_t statusWord = 0;
  std::uint16_t supplyVoltage = 0;  // x 0.00553 V
  std::uint16_t supplyCurrent = 0;  // x 0.002 A
  std::uint16_t firmwareMinor = 0;
  std::uint16_t firmwareMajor = 0;
  std::uint16_t fanReading = 0;   // x 0.078125
  std::uint16_t fanSetPoint = 0;  // x 0.0625 degC, the set point in force
  std::uint16_t temperature = 0;  // TemperatureWord
  std::span<const std::uint32_t> nmeaRing;  // kNmeaRingWords words, or empty for zeros
};

// Writes the whole block.
void WriteAuxBlock(const AuxFields& fields, std::span<std::uint8_t, kAuxBlockBytes> block);

// The temperature word of `celsius`: 0.25 degC steps in bits 2-12, two's
// complement over 11 bits (bit 12 the sign), clamped to -256 .. +255.75 degC.
std::uint16_t TemperatureWord(double celsius);

}  // namespace sim::yq
