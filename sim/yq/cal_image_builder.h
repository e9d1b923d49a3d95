#pragma once

// Builds YQ70 calibration images (2 MiB) with chosen dates, temperatures and
// correction values, for tests and for the simulated unit's flash. Fields are
// written at their byte offsets in the image (little-endian), independently of
// the library's layout struct, so a misplaced field there shows up as a wrong
// value in a test.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/common/byte_image.h"

namespace sim::yq {

class CalImageBuilder : public ByteImage {
 public:
  static constexpr size_t kImageSize = 2097152;
  static constexpr int kSlots = 7;
  static constexpr int kSteps = 490;  // LO steps 1..490
  static constexpr int kIFPoints = 13;
  static constexpr int kChannels = 4000;

  // An erased image: every byte 0xFF, as unprogrammed flash reads.
  CalImageBuilder();

  // A complete, flat calibration: magic word, temperature-range code 0, slots
  // at their nominal -30 .. 60 degrees C, zero tuning offsets, rough gain
  // `roughGain` at every step, 0 dB RF corrections, IF points of power ratio
  // 1, phase 0 and 0 dB, channel records of power ratio 1 and phase 0. The
  // version, the date, the checksum and the tuning-value list stay erased.
  CalImageBuilder& Flat(uint8_t roughGain = 20);

  CalImageBuilder& Magic(uint32_t magic);
  CalImageBuilder& Version(uint32_t version);
  CalImageBuilder& Date(uint64_t secondsSince1970);
  CalImageBuilder& TempRangeCode(int32_t code);
  CalImageBuilder& Checksum(uint32_t checksum);
  // Entry k (0..63) of the tuning-value list and its date.
  CalImageBuilder& TuningValue(int k, uint16_t value, uint64_t secondsSince1970);
  CalImageBuilder& FreqTuneOffset(int slot, int16_t offset);
  CalImageBuilder& SlotTemperature(int slot, float celsius);
  CalImageBuilder& RoughGain(int step, uint8_t gain);
  CalImageBuilder& RFCorrection(int slot, int atten, int step, float db);
  // IF point k (0..12) of a step.
  CalImageBuilder& IFPoint(int slot, int step, int k, float powerRatio, float phaseRad, float ampDb);
  // Channel c (0..3999) of the 3.84 MHz I/Q grid.
  CalImageBuilder& Channel(int slot, int c, float powerRatio, float phaseRad);
  // Version 1 and the checksum word that makes the image verify.
  CalImageBuilder& Sign();

  // Raw access for fault injection.
  CalImageBuilder& Byte(size_t offset, uint8_t value);

  // The version-1 checksum rule, computed over a 2 MiB `image`.
  static uint32_t ComputeChecksum(const uint8_t* image);
};

}  // namespace sim::yq
