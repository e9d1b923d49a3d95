#pragma once

// The 8192-byte aux block a zr unit sends among its data: what the unit
// reports about itself at the moment the block was formed. Fields are written
// little-endian at their byte offsets; bytes no field covers are reserved and
// written as zero. Counters count the unit's 250 MHz clock (4 ns ticks) and
// wrap at 2^32.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// The temperature fields hold sensor words.
#include "sim/common/temperature_sensor_word.h"

namespace sim::zr {

inline constexpr std::size_t kAuxBlockBytes = 8192;
inline constexpr std::uint32_t kAuxMagic = 0x31555834;
inline constexpr std::size_t kTriggerRingEntries = 512;
// Each NMEA half holds at most this many bytes of text.
inline constexpr std::size_t kNmeaHalfBytes = 1024;

// Bits of the status flags word (byte 28).
inline constexpr std::uint32_t kStatusAdcOverflow = 1u << 0;
inline constexpr std::uint32_t kStatusJesdNotReady = 1u << 3;
inline constexpr std::uint32_t kStatusGpsDisciplined = 1u << 4;
// Bit 8 of the NMEA flags (byte 20): set while the unit writes half 1.
inline constexpr std::uint16_t kNmeaWritingHalf1 = 0x100;

struct AuxFields {
  std::uint32_t magic = kAuxMagic;
  // USB models: the firmware revision; 0 would tell the host that the block
  // carries no state.
  std::uint32_t statusWord = 0;
  std::uint32_t auxCounter = 0;     // clock count when the block was formed
  std::uint32_t ppsCounter = 0;     // clock count latched at the last PPS edge
  std::uint32_t triggerWriteIndex = 0;  // next ring entry the unit writes, 0..511
  std::uint16_t nmeaFlags = 0;
  std::uint16_t nmeaLengthWords = 0;  // 32-bit words of text in the complete half
  std::uint32_t sampleCounter = 0;    // clock count of the sample position the block refers to
  std::uint32_t statusFlags = 0;
  std::uint16_t timebaseDac = 0;
  std::uint32_t loReadback = 0;
  std::uint16_t fpgaTemperatureRaw = 0;
  std::uint32_t gpioInputs = 0;
  std::array<std::uint16_t, 4> monitorMillivolts{};  // bytes 64, 66, 68, 70
  std::uint16_t firmwareMinor = 0;
  std::uint16_t firmwareMajor = 0;
  std::uint16_t temperatureSensor76 = 0;
  std::array<std::uint16_t, 4> temperatureSensors{};  // bytes 80 (RF board), 82, 84, 86
  // Temperature (1/256 degC), supply, transmit and receive power; 0xFFFF in the
  // first: no SFP module.
  std::array<std::uint16_t, 4> sfp{0xFFFF, 0, 0, 0};
  // The 512 ring entries, or empty for a ring of zeros.
  std::span<const std::uint32_t> triggerRing;
  std::array<std::string_view, 2> nmeaHalves;  // text of the halves at bytes 4096 and 5120
};

// Writes the whole block. NMEA text beyond a half's 1024 bytes is cut off.
void WriteAuxBlock(const AuxFields& fields, std::span<std::uint8_t, kAuxBlockBytes> block);

// The raw FPGA temperature reading of `celsius` (0.6767578125 degC per count
// above -265 degC).
std::uint16_t FpgaTemperatureRaw(double celsius);

}  // namespace sim::zr
