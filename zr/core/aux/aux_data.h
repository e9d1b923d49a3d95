#pragma once

// The aux block: the 8192-byte record in which a zr unit reports its state at
// the moment the block was formed. Every data stream carries them (a command
// asks for one, streaming transfers end with one); Device::UpdateAuxData
// hands each to the status, trigger and GPS readers. This is the one
// definition of its layout in the library.
//
// Little-endian, overlaid directly on the received bytes; the buffer must be
// 8-byte aligned (the DDR records are 64-bit). Counters count ticks of the
// unit's 250 MHz clock (4 ns per tick) and wrap at 2^32. Bytes named reserved
// are never read.

#include <bit>
#include <cstddef>
#include <cstdint>

#include "zr/core/model/blocks.h"
#include "zr/core/model/sampling.h"

namespace zr {

namespace aux {

// The record fills one block of the stream.
constexpr size_t kBlockSize = static_cast<size_t>(kUnitBlockBytes);
// Any other first word marks the block as out of step with the stream: the
// whole block is ignored.
constexpr uint32_t kMagic = 0x31555834;

constexpr int64_t kCounterPeriodNanos = int64_t{1} << 34;  // 2^32 ticks of 4 ns

constexpr int kTriggerRingEntries = 512;
constexpr int kNmeaHalfBytes = 1024;
constexpr uint16_t kMaxNmeaWords = kNmeaHalfBytes / 4;
// NMEA flags bit 8: the half the unit is writing now (clear: half 0, set:
// half 1); the other half holds complete text.
constexpr uint16_t kNmeaWritingHalf1 = 0x100;

// Bits of the status flags word.
enum StatusFlag : uint32_t {
  kAdcOverflow = 1u << 0,       // ADC overflow in the data of this block
  kFastPathDataLoss = 1u << 1,  // data loss in the fast-sweep and hardware real-time paths
  kDataLoss = 1u << 2,          // data loss in every other path (I/Q streaming among them)
  kJesdNotReady = 1u << 3,      // converter link down; initialisation waits for it
  kDisciplined = 1u << 4,       // the unit's timebase is disciplined to GPS
};
// Bits 8..15 of the status flags word: a count that changes whenever the unit
// lost data.
constexpr int kLossCountShift = 8;
constexpr uint32_t kLossCountMask = 0xFF;

// The first u16 of the SFP readings when no SFP module is plugged in.
constexpr uint16_t kNoSfpModule = 0xFFFF;

}  // namespace aux

struct AuxData {
  uint32_t magic;              // aux::kMagic
  // 0: the block carries no state (the readers are not run). USB models: the
  // firmware revision; networked models: major version (bits 31-16) and
  // revision (bits 15-0).
  uint32_t statusWord;
  uint32_t auxCounter;         // clock count when the block was formed
  uint32_t ppsCounter;         // clock count latched at the last GPS PPS edge
  uint32_t triggerWriteIndex;  // next trigger ring entry the unit writes; 0..511 from a sound unit
  uint16_t nmeaFlags;          // aux::kNmeaWritingHalf1
  uint16_t nmeaLength;         // 32-bit words of text in the complete half; 256 at most
  uint32_t sampleCounter;      // clock count of the I/Q sample the block refers to
  uint32_t statusFlags;        // aux::StatusFlag, loss count in bits 8..15
  uint8_t reserved0[2];
  uint16_t timebaseDac;        // timebase DAC value the unit is using
  uint32_t loReadback;         // ZR90 LO calibration readback
  uint16_t fpgaTemperatureRaw;
  uint8_t reserved1[2];
  uint32_t gpioInputs;         // bits 0-7
  uint32_t ddrSegmentCounters; // bits 16-23 and 0-7
  uint32_t networkIdentity;    // networked models: serial (bits 30-0), bit 31 set on a ZR90C
  uint8_t reserved2[8];
  // mV. Read as supply voltage (0), two monitor channels (1, 2) and supply
  // current (3), each with its own scale.
  uint16_t monitorMillivolts[4];
  uint16_t firmwareMinor;      // USB models
  uint16_t firmwareMajor;      // USB models
  uint16_t temperatureWord;    // temperature sensor word, format in aux_status_reader.h
  uint8_t reserved3[2];
  uint16_t sensorWords[4];     // RF board, then three more boards
  uint8_t reserved4[40];
  // Temperature (1/256 degC), supply, transmit and receive power (0.0001 V
  // and mW per step); the first is aux::kNoSfpModule without a module.
  uint16_t sfpReadings[4];
  uint8_t reserved5[1912];
  uint32_t triggerRing[aux::kTriggerRingEntries];  // clock counts of trigger events
  char nmeaHalves[2][aux::kNmeaHalfBytes];         // ASCII sentences, each ending "\r\n"
  uint64_t ddrTriggerRecords[256];
};

static_assert(std::endian::native == std::endian::little,
              "the aux block is overlaid on its little-endian bytes");
static_assert(sizeof(AuxData) == aux::kBlockSize);
static_assert(offsetof(AuxData, statusWord) == 4);
static_assert(offsetof(AuxData, auxCounter) == 8);
static_assert(offsetof(AuxData, ppsCounter) == 12);
static_assert(offsetof(AuxData, triggerWriteIndex) == 16);
static_assert(offsetof(AuxData, nmeaFlags) == 20);
static_assert(offsetof(AuxData, nmeaLength) == 22);
static_assert(offsetof(AuxData, sampleCounter) == 24);
static_assert(offsetof(AuxData, statusFlags) == 28);
static_assert(offsetof(AuxData, timebaseDac) == 34);
static_assert(offsetof(AuxData, loReadback) == 36);
static_assert(offsetof(AuxData, fpgaTemperatureRaw) == 40);
static_assert(offsetof(AuxData, gpioInputs) == 44);
static_assert(offsetof(AuxData, ddrSegmentCounters) == 48);
static_assert(offsetof(AuxData, networkIdentity) == 52);
static_assert(offsetof(AuxData, monitorMillivolts) == 64);
static_assert(offsetof(AuxData, firmwareMinor) == 72);
static_assert(offsetof(AuxData, firmwareMajor) == 74);
static_assert(offsetof(AuxData, temperatureWord) == 76);
static_assert(offsetof(AuxData, sensorWords) == 80);
static_assert(offsetof(AuxData, sfpReadings) == 128);
static_assert(offsetof(AuxData, triggerRing) == 2048);
static_assert(offsetof(AuxData, nmeaHalves) == 4096);
static_assert(offsetof(AuxData, ddrTriggerRecords) == 6144);

}  // namespace zr
