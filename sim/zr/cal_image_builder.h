#pragma once

// Builds zr calibration images (ZR80: 4 MiB, ZR90: 8 MiB) with chosen dates,
// temperatures and correction values, for tests and for the simulated
// instrument's flash. Fields are written at their byte offsets in the image
// (little-endian), independently of the library's layout structs.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/common/byte_image.h"

namespace sim::zr {

enum class CalFamily { ZR80, ZR90 };

class CalImageBuilder : public ByteImage {
 public:
  // An erased image: every byte 0xFF, as unprogrammed flash reads.
  explicit CalImageBuilder(CalFamily family);

  // A complete, flat calibration: nominal temperatures -44..66 degC, 0 dB RF
  // and preselector corrections, IF points (ratio 1, phase 0, gain 1 dB),
  // zero flatness, frequency-tune offsets and rough gains, charge pump 3,
  // ZR90 gate bias -1.5 V, VVA 25 dB, zero imbalance tables, ascending VCO
  // bands. The date stays unset; the timebase table stays empty.
  CalImageBuilder& Flat();

  CalImageBuilder& Date(uint32_t secondsSince1970);
  CalImageBuilder& Version(uint32_t version);
  CalImageBuilder& Temperature(int t, float degC);
  CalImageBuilder& TimebaseEntry(int k, uint16_t dac, uint64_t secondsSince1970);
  CalImageBuilder& FreqTuneOffset(int t, int16_t offset);
  CalImageBuilder& RoughGain(int step, uint8_t gain);
  CalImageBuilder& RFCorrection(int t, int attenRow, int step, float dB);
  CalImageBuilder& IFPoint(int t, int step, int k, float ratio, float phaseRad, float gainDb);
  CalImageBuilder& Preselector(int t, int filter, int point, float dB);
  CalImageBuilder& Flatness(int point, float dB);
  CalImageBuilder& ChargePump(int t, int loIndex, uint8_t value);  // ZR80
  CalImageBuilder& GateBias(int t, float volts);                   // ZR90
  CalImageBuilder& GateBiasFallback(float volts);                  // ZR90 pretest
  CalImageBuilder& LOFT(int index, int16_t a, int16_t b);          // ZR90 pretest
  CalImageBuilder& IFOutput(int index, int32_t a, int32_t b);      // ZR90 pretest
  CalImageBuilder& Band5Imbalance(int index, int32_t value);       // ZR90
  CalImageBuilder& Band6Imbalance(int t, int index, int32_t a, int32_t b);  // ZR90
  // Sets the ZR90 checksum word so that the image verifies.
  CalImageBuilder& Sign();

  // Raw access for fault injection.
  CalImageBuilder& Byte(size_t offset, uint8_t value);

  int Steps() const { return zr90_ ? 1130 : 525; }

  // The checksum rule of ZR90 images, computed over `image` (8 MiB).
  static uint32_t ZR90Checksum(const uint8_t* image);

 private:
  size_t Offset(size_t zr80, size_t zr90) const { return zr90_ ? zr90 : zr80; }

  bool zr90_;
};

}  // namespace sim::zr
