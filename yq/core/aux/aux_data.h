#pragma once

// AuxData: the 8192-byte aux block in which a YQ70 reports its state where a
// fetch asks for one: firmware version, tick counters, trigger and PPS times,
// the timebase DAC value its GPS discipline chose, supply and temperature
// readings, and a ring of raw text from its GPS receiver. This is the one
// definition of its layout in the yq library; Device::UpdateAuxData hands
// each block to the status, trigger and GPS readers.
//
// Little-endian, overlaid directly on the received bytes; the buffer must be
// 8-byte aligned (three fields are 64-bit). Bytes named reserved are never
// read. Ticks count the unit's 122.88 MHz clock.

#include <bit>
#include <cstddef>
#include <cstdint>

#include "yq/core/model/sampling.h"

namespace yq {

namespace aux {

// The record fills one data packet.
constexpr size_t kBlockSize = kDataPacketBytes;
// A block with another first word is out of step with the stream: every
// reader ignores it.
constexpr uint32_t kMagic = 0x41555831;

constexpr uint64_t kTickCounterHighMask = 0xFFFFF;  // bits 32-51 of the running counter

// The NMEA ring: 512 words of receiver text, indices counting words.
constexpr int kNmeaRingWords = 512;
constexpr int kNmeaRingBytes = 4 * kNmeaRingWords;

// Bits of the status word.
enum StatusBit : uint32_t {
  kNoDithering = 1u << 0,
  kAdcOverflow = 1u << 8,    // engines report yqADCOverflow
  kDataLost = 1u << 9,       // the unit lost data: engines report yqUncalData
  kDisciplined = 1u << 10,   // the timebase is disciplined by GPS
};

// Fields of the NMEA ring state word.
constexpr uint32_t RingWriteIndex(uint32_t state) { return (state >> 9) & 0x1FF; }
constexpr uint32_t PpsSequence(uint32_t state) { return (state >> 18) & 0x3; }
constexpr uint32_t RingReadIndex(uint32_t state) { return (state >> 20) & 0x1FF; }

// Ticks between the time a block's tick count names and the first sample of
// the data that block closes, at a hardware decimation of 1, 2 or 4 (1950,
// 3920, 7880): the converter and filter pipeline of the unit. The trigger and
// GPS readers shift their times by it.
constexpr int64_t PipelineDelayTicks(int decimation) {
  return (decimation > 1 ? -176 : -98) + int64_t{decimation} * 2048 - (decimation >= 4 ? 136 : 0);
}

}  // namespace aux

struct AuxData {
  uint32_t magic;             // aux::kMagic
  uint32_t firmwareRevision;
  uint32_t tickCounterLow;    // running tick counter, bits 0-31
  uint32_t tickCounterHigh;   // bits 0-19: running tick counter, bits 32-51
  uint64_t triggerTicks;      // tick count of the last external trigger
  uint64_t ppsTicks;          // tick count of the last GPS PPS edge
  uint64_t blockTicks;        // tick count of this block: the time of its data
  // Bits 9-17 ring write index, 18-19 PPS sequence number, 20-28 ring read
  // index (aux::Ring*, aux::PpsSequence).
  uint32_t nmeaRingState;
  uint32_t timebaseDac;       // chosen by the unit's GPS discipline
  uint32_t statusWord;        // aux::StatusBit
  uint8_t reserved0[16];
  uint16_t supplyVoltage;     // x 0.00553 V
  uint8_t reserved1[4];
  uint16_t supplyCurrent;     // x 0.002 A
  uint16_t firmwareMinor;
  uint16_t firmwareMajor;
  uint16_t fanReading;        // x 0.078125
  uint16_t fanSetPoint;       // x 0.0625 degC, the set point in force
  uint8_t reserved2[4];
  uint16_t temperature;       // sensor word (instrument/calibration/sensor_word.h)
  uint8_t reserved3[4006];
  uint32_t nmeaRing[aux::kNmeaRingWords];  // receiver text, 4 bytes a word
  uint8_t reserved4[2048];

  // The running tick counter, 52 bits.
  uint64_t TickCounter() const {
    return uint64_t{tickCounterLow} | (uint64_t{tickCounterHigh} & aux::kTickCounterHighMask) << 32;
  }
};

static_assert(std::endian::native == std::endian::little,
              "the aux block is overlaid on its little-endian bytes");
static_assert(sizeof(AuxData) == aux::kBlockSize);
static_assert(offsetof(AuxData, firmwareRevision) == 4);
static_assert(offsetof(AuxData, tickCounterLow) == 8);
static_assert(offsetof(AuxData, tickCounterHigh) == 12);
static_assert(offsetof(AuxData, triggerTicks) == 16);
static_assert(offsetof(AuxData, ppsTicks) == 24);
static_assert(offsetof(AuxData, blockTicks) == 32);
static_assert(offsetof(AuxData, nmeaRingState) == 40);
static_assert(offsetof(AuxData, timebaseDac) == 44);
static_assert(offsetof(AuxData, statusWord) == 48);
static_assert(offsetof(AuxData, supplyVoltage) == 68);
static_assert(offsetof(AuxData, supplyCurrent) == 74);
static_assert(offsetof(AuxData, firmwareMinor) == 76);
static_assert(offsetof(AuxData, firmwareMajor) == 78);
static_assert(offsetof(AuxData, fanReading) == 80);
static_assert(offsetof(AuxData, fanSetPoint) == 82);
static_assert(offsetof(AuxData, temperature) == 88);
static_assert(offsetof(AuxData, nmeaRing) == 4096);

}  // namespace yq
