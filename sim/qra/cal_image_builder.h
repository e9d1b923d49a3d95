#pragma once

// Builds qra calibration images (QRA50: 1.5 MiB, QRA80: 5 MiB) with chosen
// dates, temperatures and correction values, for tests and for the simulated
// generator's flash. Fields are written at their byte offsets in the image
// (little-endian), independently of the library's layout structs.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/common/byte_image.h"

namespace sim::qra {

enum class Model { QRA50, QRA80 };

class CalImageBuilder : public ByteImage {
 public:
  // An erased image: every byte 0xFF, as unprogrammed flash reads.
  explicit CalImageBuilder(Model model);

  // The contents of an uncalibrated image: date 0, slot temperatures 0 °C,
  // amplitudes 0 dBm, no I/Q offsets, flatness and I/Q amplitude ratio 1,
  // phase 0, spare table 0, 4196 DAC counts per ppm and one DAC log entry of
  // 42654. The unused area, the QRA80 checksum and its padding stay as they
  // are.
  CalImageBuilder& Defaults();

  CalImageBuilder& Date(uint32_t date);
  CalImageBuilder& Temperature(int slot, float degC);
  CalImageBuilder& Amplitude(int slot, int step, int config, float dBm);
  // The same level for every slot and step of one configuration.
  CalImageBuilder& AmplitudeEverywhere(int config, float dBm);
  CalImageBuilder& IQOffset(int slot, int step, float i, float q);
  CalImageBuilder& IQOffsetByAtten(int step, int atten, float i, float q);  // QRA80
  CalImageBuilder& Flatness(int slot, int step, int point, float ratio);
  CalImageBuilder& ImbalanceAmplitude(int slot, int step, int point, float ratio);
  CalImageBuilder& ImbalancePhase(int slot, int step, int point, float radians);
  CalImageBuilder& DacCountsPerPpm(uint16_t counts);
  CalImageBuilder& DacEntry(int index, uint16_t value);
  // Sets the QRA80 checksum word so that the image verifies.
  CalImageBuilder& Sign();
  // Raw access for fault injection.
  CalImageBuilder& Byte(size_t offset, uint8_t value);

  int Steps() const { return qra80_ ? 1010 : 309; }

  // The QRA80 checksum rule over a whole image: the sum of the 32-bit words
  // from byte 4 up to the unused area.
  static uint32_t Qra80Checksum(const uint8_t* image);

 private:
  // Offset of entry [slot][step][point] of a baseband table.
  size_t BasebandEntry(size_t table, int slot, int step, int point) const;

  bool qra80_;
};

}  // namespace sim::qra
